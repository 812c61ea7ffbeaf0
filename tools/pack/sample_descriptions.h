#pragma once
// The sample descriptions that the built program carries (resources/
// info_neutral.ini and info_1028.ini), so that a patch program that still
// carries one can be told apart from one its author described.

#include <string>

// True when the bytes are one of the two sample descriptions.
bool IsSampleDescription(const std::string& bytes);
