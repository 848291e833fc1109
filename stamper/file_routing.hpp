#pragma once
#include <string_view>

#include "stamper/listed_file.hpp"
#include "stamper/outcome.hpp"
#include "stamper/progress.hpp"
#include "stamper/run.hpp"

namespace stamper {

enum class Extension { zip, gif, arj, other };

// The last three characters of the name, compared without regard to case;
// no dot needed.
Extension extension_of(std::string_view fname);

// Routes one file on a matched drive by its extension and the toggles:
// copied where stamping needs a copy, stamped or passed on.
Outcome checkext(const Run& run, const ListedFile& file, Progress& progress);

}  // namespace stamper
