#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace funcoes {

// Edits (a letter inserted, removed, replaced, or two neighbours swapped) that turn one name into
// the other, ASCII letters compared without regard to case: "cane" is one edit from "cnae".
std::size_t editDistance(std::string_view a, std::string_view b);

// The name a typing slip away from `typed` (the closest, the first of equals), for "did you mean";
// empty when none is close enough to be a guess worth offering.
std::string closestName(std::string_view typed, const std::vector<std::string>& names);

}  // namespace funcoes
