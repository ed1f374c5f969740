#pragma once
// Small SVG documents for the browser tests: the embedded font as a data URL, one text element
// per entry, 30 px apart.

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base64/base64.hpp"
#include "quillfern_paint/font.hpp"

namespace browser_driver_test {

struct Text {
  Text(const char* content, const char* attributes = "")  // a plain literal converts
      : content(content), attributes(attributes) {}
  std::string content;
  std::string attributes;  // more attributes of the element, e.g. "direction=\"rtl\""
};

inline std::string document(const std::vector<Text>& texts) {
  std::string body;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    body += "<text x=\"10\" y=\"" + std::to_string(30 * (i + 1)) + "\" font-size=\"20\" xml:space=\"preserve\"" +
            (texts[i].attributes.empty() ? "" : " " + texts[i].attributes) + ">" + texts[i].content + "</text>";
  }
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"400\" height=\"200\"><style>@font-face { font-family: "
         "'Roboto'; src: url(data:font/ttf;base64," +
         base64::encode(quillfern_paint::ROBOTO) + "); }</style><g font-family=\"Roboto\">" + body + "</g></svg>";
}

inline void write_file(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

}  // namespace browser_driver_test
