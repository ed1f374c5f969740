#include "http_response.hpp"

#include <algorithm>
#include <charconv>

namespace browser_driver {
namespace {

// A Content-Length beyond this is not reserved ahead: the body grows as it comes.
constexpr std::size_t MAX_RESERVED = 64 << 20;

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return (x | 0x20) == (y | 0x20);
         });
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

template <class Number>
bool parse_number(std::string_view text, Number& out, int base = 10) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out, base);
  return !text.empty() && error == std::errc{} && end == text.data() + text.size();
}

// "HTTP/1.1 200 OK": the status, or nothing for a malformed line.
std::optional<int> parse_status_line(std::string_view line) {
  int status = 0;
  if (!line.starts_with("HTTP/1.") || line.size() < 12 || line[8] != ' ' || (line.size() > 12 && line[12] != ' ') ||
      !parse_number(line.substr(9, 3), status)) {
    return std::nullopt;
  }
  return status;
}

// Takes up to `count` bytes from the front of `piece`, appending them to `out` unless it is null;
// how many it took.
std::size_t move_front(std::string_view& piece, std::size_t count, std::string* out) {
  const std::size_t n = std::min(count, piece.size());
  if (out != nullptr) out->append(piece.substr(0, n));
  piece.remove_prefix(n);
  return n;
}

}  // namespace

HttpParse HttpResponseReader::read(std::string_view piece, bool ended) {
  while (stage_ != Stage::Done) {
    const Stage before = stage_;
    HttpParse step = read_stage(piece, ended);
    if (step.response || !step.error.empty()) {
      stage_ = Stage::Done;
      return step;
    }
    // A stage just begun may be complete without more bytes (an empty body).
    if (piece.empty() && stage_ == before) break;
  }
  if (!ended || stage_ == Stage::Done) return {};
  const bool in_head = stage_ == Stage::Head;
  stage_ = Stage::Done;
  return {std::nullopt, in_head ? "a truncated head" : "a truncated body"};
}

HttpParse HttpResponseReader::read_stage(std::string_view& piece, bool ended) {
  switch (stage_) {
    case Stage::Head:
      return read_head(piece);
    case Stage::Body:
      return read_body(piece, ended);
    case Stage::ChunkSize:
      return read_chunk_size(piece);
    case Stage::ChunkData:
    case Stage::ChunkEnd:
      read_chunk_data(piece);
      return {};
    case Stage::Done:
      break;
  }
  return {};
}

// The status line and the header lines up to the empty line, and the framing they give.
HttpParse HttpResponseReader::read_head(std::string_view& piece) {
  const std::size_t before = line_.size();
  line_.append(piece);
  const std::size_t head_end = line_.find("\r\n\r\n", scanned_);
  if (head_end == std::string::npos) {
    scanned_ = line_.size() < 3 ? 0 : line_.size() - 3;
    piece = {};
    return {};
  }
  // The rest of the piece is the body's start.
  piece.remove_prefix(head_end + 4 - before);
  std::string_view head = std::string_view(line_).substr(0, head_end + 2);
  const std::size_t status_end = head.find("\r\n");
  const std::optional<int> status = parse_status_line(head.substr(0, status_end));
  if (!status) return {std::nullopt, "a malformed status line"};
  head.remove_prefix(status_end + 2);
  std::optional<std::size_t> length;
  bool chunked = false;
  while (!head.empty()) {
    const std::size_t line_end = head.find("\r\n");
    const std::string_view line = head.substr(0, line_end);
    head.remove_prefix(line_end + 2);
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return {std::nullopt, "a malformed header line"};
    const std::string_view name = line.substr(0, colon);
    const std::string_view value = trimmed(line.substr(colon + 1));
    if (equal_ignoring_case(name, "content-length")) {
      if (!parse_number(value, length.emplace())) return {std::nullopt, "a malformed Content-Length"};
    } else if (equal_ignoring_case(name, "transfer-encoding")) {
      chunked = equal_ignoring_case(value, "chunked");
    }
  }
  line_.clear();
  status_ = *status;
  if (status_ == 204 || status_ == 304) return finished();
  framing_ = chunked ? Framing::Chunks : length ? Framing::Length : Framing::End;
  stage_ = chunked ? Stage::ChunkSize : Stage::Body;
  if (framing_ == Framing::Length) {
    left_ = *length;
    body_.reserve(std::min(left_, MAX_RESERVED));
  }
  return {};
}

HttpParse HttpResponseReader::read_body(std::string_view& piece, bool ended) {
  if (framing_ == Framing::End) {
    body_.append(piece);
    piece = {};
    return ended ? finished() : HttpParse{};
  }
  left_ -= move_front(piece, left_, &body_);
  return left_ == 0 ? finished() : HttpParse{};
}

// "1a;ext\r\n": the size of the chunk that follows; a chunk of size 0 ends the body (trailers
// after it are not read).
HttpParse HttpResponseReader::read_chunk_size(std::string_view& piece) {
  const std::size_t newline = piece.find('\n');
  const std::size_t taken = newline == std::string_view::npos ? piece.size() : newline + 1;
  line_.append(piece.substr(0, taken));
  piece.remove_prefix(taken);
  if (newline == std::string_view::npos) return {};
  std::string_view line(line_);
  line.remove_suffix(1);
  std::size_t size = 0;
  if (!line.ends_with('\r') || !parse_number(trimmed(line.substr(0, std::min(line.find(';'), line.size() - 1))), size, 16)) {
    return {std::nullopt, "a malformed chunk size"};
  }
  line_.clear();
  if (size == 0) return finished();
  stage_ = Stage::ChunkData;
  left_ = size;
  return {};
}

// A chunk's data into the body, then the line end after it.
void HttpResponseReader::read_chunk_data(std::string_view& piece) {
  left_ -= move_front(piece, left_, stage_ == Stage::ChunkData ? &body_ : nullptr);
  if (left_ > 0) return;
  if (stage_ == Stage::ChunkData) {
    stage_ = Stage::ChunkEnd;
    left_ = 2;
  } else {
    stage_ = Stage::ChunkSize;
  }
}

HttpParse HttpResponseReader::finished() {
  stage_ = Stage::Done;
  return {HttpResponse{status_, std::move(body_)}, ""};
}

HttpParse parse_http_response(std::string_view bytes, bool ended) { return HttpResponseReader().read(bytes, ended); }

}  // namespace browser_driver
