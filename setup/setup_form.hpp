#pragma once
// The run of pwxsetup, from the cleared screen to the key that ends it.
#include "setup/prefill.hpp"

namespace setup {

// Shows the form, asks the fourteen questions, writes PINWEX.CFG in the
// current directory and the node TEMP directories. The exit status: 0, or
// 1 when PINWEX.CFG could not be written. With `prefill` every field
// starts with its answer (pwxsetup --edit); without, every field starts
// empty, as the form always did.
int run_form(const Prefill* prefill = nullptr);

}  // namespace setup
