// The global objects of the project are defined in one source file, which
// builds them in one known order before the program starts and destroys
// them in the reverse order at its end. Their declarations stay with their
// classes; no other source file defines them.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "test_util.h"

namespace {

TEST(project_Globals, TheGlobalObjectsAreDefinedInTheGlobalsFileOnly) {
  const std::filesystem::path src = std::filesystem::path(Q4_SOURCE_DIR) / "src";
  const char* const names[] = {"g_Database", "g_SystemData",   "g_OptionData", "g_WorldMapData",
                               "g_CommonPalette", "g_Bgm", "g_InputRecs"};
  // A definition at namespace scope: a type at the start of a line, then the
  // name, then its initialiser or the end of the statement.
  std::map<std::string, std::vector<std::string>> found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(src)) {
    if (entry.path().extension() != ".cpp") continue;
    const std::string text = q4test::ReadFile(entry.path());
    for (const char* name : names) {
      const std::regex definition(std::string(R"((^|\n)(?!extern\b)[A-Za-z_][\w:<>, ]*[ *&])") + name +
                                  R"(\s*(;|\(|\{|=))");
      if (std::regex_search(text, definition))
        found[name].push_back(std::filesystem::relative(entry.path(), src).generic_string());
    }
  }
  for (const char* name : names)
    EXPECT_EQ(found[name], std::vector<std::string>{"project/globals.cpp"}) << name;
}

}  // namespace
