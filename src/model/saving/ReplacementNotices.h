#pragma once

// How what a recovery found reaches the user: each step hands its Recoveries
// to the notices of the current batch, which the window's notice gets all at
// once when the batch ends (FileReplacement::NoticeBatch); what would be the
// same at every later look is told once.

#include "model/saving/FileReplacement.h"

#include <string>
#include <vector>

namespace FileReplacement {

// Hands a Recovery to the notices waiting in the current batch and to list.
void tell(std::vector<Recovery>& list, Recovery recovery);

// Tells a recovery once while the program runs. With the files it is about,
// it is told once across starts too, while each of them stands as it did
// (the user's record remembers it): a journal left as it is, a failure of the
// same leftovers.
void tellOnce(std::vector<Recovery>& list, Recovery recovery, const std::vector<std::string>& files = {});

} // namespace FileReplacement
