/*
 * Runs a Python script beside the test data through the shell, collects all it prints, and turns
 * the JSON into TableFile sheets. Output that is not JSON, or that carries an "error" field,
 * becomes the failure text instead.
 */
#include "support/table_reader.h"

#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>

#include "support/fixtures.h"

namespace zv::testing {
namespace {

std::string ReadOutput(const std::string& command) {
  // popen runs the command through /bin/sh, which is why ReadTableFile quotes every argument;
  // pclose as the deleter also waits for the child.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return {};
  std::string out;
  char buffer[4096];
  while (const size_t n = std::fread(buffer, 1, sizeof buffer, pipe.get())) out.append(buffer, n);
  return out;
}

TextGrid Grid(const nlohmann::json& sheet, const char* field) {
  TextGrid grid;
  if (!sheet.contains(field)) return grid;
  for (const nlohmann::json& row : sheet[field]) {
    std::vector<std::string>& cells = grid.emplace_back();
    for (const nlohmann::json& cell : row)
      cells.push_back(cell.is_string() ? cell.get<std::string>() : cell.dump());
  }
  return grid;
}

}  // namespace

TableFile ReadTableFile(const std::string& kind, const std::string& path, const std::string& rows) {
  const std::string script = std::string(ZV_TEST_DATA_DIR) + "/../support/read_table.py";
  const std::string command = "/usr/bin/python3 " + ShellQuoted(script) + " " + ShellQuoted(kind) +
                              " " + ShellQuoted(path) + " " + ShellQuoted(rows) + " 2>&1";
  const std::string output = ReadOutput(command);
  // With exceptions off, bad input yields a discarded value instead of throwing, which the next
  // check turns into a failure.
  const nlohmann::json answer = nlohmann::json::parse(output, nullptr, false);
  TableFile file;
  if (answer.is_discarded()) {
    file.failure = "the reader did not answer: " + output;
  } else if (answer.contains("error")) {
    file.failure = answer["error"].get<std::string>();
  } else {
    for (const nlohmann::json& sheet : answer["sheets"]) {
      file.sheets.push_back({sheet["name"].get<std::string>(), sheet["row_count"].get<int>(),
                             Grid(sheet, "rows"), Grid(sheet, "keys"), Grid(sheet, "formats"),
                             Grid(sheet, "types")});
    }
  }
  return file;
}

}  // namespace zv::testing
