#pragma once
// Reading an HTTP/1.1 response as its bytes arrive, for the small client of loopback.hpp: the
// status and the body, framed by Content-Length, by chunked transfer coding, or else by the end
// of the connection. Headers other than the framing ones are not kept.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace browser_driver {

struct HttpResponse {
  int status = 0;
  std::string body;

  bool operator==(const HttpResponse&) const = default;
};

// A response, or nothing yet while more must come; or an error text ("a malformed status line",
// "a truncated body", ...) for bytes that cannot be one.
struct HttpParse {
  std::optional<HttpResponse> response;
  std::string error;
};

// One response, read as pieces of it arrive. Each byte is looked at once: the head is kept until
// its end has come, the body's bytes go into the body as they come (a chunked body's without its
// framing), and only the bytes of a line still being read are kept besides. So a response costs
// time in proportion to its size however it is cut, and the caller keeps none of it.
class HttpResponseReader {
 public:
  // The next piece (the bytes after those given before); `ended` once the server has closed the
  // connection after it. Once it gives a response or an error, the reader is done.
  HttpParse read(std::string_view piece, bool ended);

 private:
  enum class Stage { Head, Body, ChunkSize, ChunkData, ChunkEnd, Done };
  enum class Framing { None, Length, Chunks, End };

  // Each takes from the front of `piece` what belongs to its stage, and moves on to the next
  // stage once its part is complete: an error, or the response once the body is complete.
  HttpParse read_stage(std::string_view& piece, bool ended);
  HttpParse read_head(std::string_view& piece);
  HttpParse read_body(std::string_view& piece, bool ended);
  HttpParse read_chunk_size(std::string_view& piece);
  void read_chunk_data(std::string_view& piece);
  HttpParse finished();

  Stage stage_ = Stage::Head;
  Framing framing_ = Framing::None;
  std::string line_;         // the head, then a chunk's size line, as far as it has come
  std::size_t scanned_ = 0;  // no end of the head in line_ before this offset
  int status_ = 0;
  std::size_t left_ = 0;  // of the body (Framing::Length), a chunk's data or the line end after it
  std::string body_;
};

// The response in `bytes` when they are all there is so far: HttpResponseReader in one piece.
HttpParse parse_http_response(std::string_view bytes, bool ended);

}  // namespace browser_driver
