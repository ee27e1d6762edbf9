// Lists of texts in the project's data files, and the smallest record body.
// The list forms of values and records are the record base's.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "common/save_data.h"

// The fewest bytes of one record body: its field count and string count.
constexpr size_t kMinBodyBytes = 8;

// Texts in the stored string form. Carriage returns are dropped as the
// record base drops them from the strings it reads.
void LoadTextVector(std::vector<std::string>& list, cDataFile* file, const char* what);
void SaveTextVector(const std::vector<std::string>& list, cDataFile* file);
