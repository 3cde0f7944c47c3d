#include "app/services/material_line_parser.h"

namespace app {

std::string MaterialLine::displayLine() const { return title; }
std::string MaterialLine::toString() const { return "MaterialLine(" + displayLine() + " @ null)"; }

std::vector<MaterialLine> MaterialLineParser::parse(std::string_view, std::string_view) { return {}; }
std::vector<MaterialLine> MaterialLineParser::parseText(std::string_view) { return {}; }
std::optional<MaterialLine> MaterialLineParser::parseLine(std::string_view) { return std::nullopt; }
std::vector<MaterialLine> MaterialLineParser::parseCsv(std::string_view) { return {}; }
bool MaterialLineParser::looksLikeCsv(std::string_view) { return false; }
std::vector<MaterialLine> MaterialLineParser::merge(const std::vector<MaterialLine>& lines) {
  return lines;
}

}  // namespace app
