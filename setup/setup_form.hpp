#pragma once
// The run of pwxsetup, from the cleared screen to the key that ends it.

namespace setup {

// Shows the form, asks the fourteen questions, writes PINWEX.CFG in the
// current directory and the node TEMP directories. The exit status: 0, or
// 1 when PINWEX.CFG could not be written.
int run_form();

}  // namespace setup
