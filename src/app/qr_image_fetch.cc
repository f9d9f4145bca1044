/*
 * Fetches one QR picture over HTTP and keeps its bytes only when the transfer succeeded, the
 * status is 2xx and the bytes begin like a known picture kind. Otherwise the result carries the
 * first failing reason, checked in that order. The content type comes from the response headers,
 * even on failure.
 */
#include "app/qr_image_fetch.h"

#include "web/inet_http_fetch.h"

namespace zv::app {

namespace {

// Checks the length first, so a short body or an offset past its end is a plain mismatch. `at`
// lets the WebP test look at bytes 8 to 11.
bool StartsWith(std::span<const unsigned char> bytes, std::string_view start, std::size_t at = 0) {
  if (bytes.size() < at + start.size()) return false;
  for (std::size_t i = 0; i < start.size(); ++i)
    if (bytes[at + i] != static_cast<unsigned char>(start[i])) return false;
  return true;
}

// The first header line that begins with the name has those 13 characters cut off and blanks
// trimmed; with no such line the type is empty.
std::string ContentTypeOf(const text::Text& rawHeaders) {
  for (const text::Text& line : text::Split(rawHeaders, "\r\n")) {
    if (text::Find(line, "content-type:", 1, true) == 1) return text::TrimSpaces(line.substr(13));
  }
  return {};
}

// Only 2xx counts; a redirect such as 301 becomes the failure "HTTP 301".
bool IsSuccess(int status) { return status >= 200 && status < 300; }

}  // namespace

std::string_view ImageKindOf(std::span<const unsigned char> bytes) {
  if (StartsWith(bytes, "GIF87a") || StartsWith(bytes, "GIF89a")) return "gif";
  if (StartsWith(bytes, "\x89PNG\r\n\x1A\n")) return "png";
  if (StartsWith(bytes, "\xFF\xD8\xFF")) return "jpg";
  // A bare "BM" is not taken: at least 26 bytes are needed.
  if (StartsWith(bytes, "BM") && bytes.size() >= 26) return "bmp";  // file and info headers
  if (StartsWith(bytes, "RIFF") && StartsWith(bytes, "WEBP", 8)) return "webp";
  return {};
}

QrImageFetch FetchQrImage(const text::Text& url, const web::CancelToken* cancel) {
  web::FetchOptions options;
  options.cancel = cancel;
  web::FetchResult fetched = web::InetHttpFetchResult(url, options);
  QrImageFetch result;
  result.contentType = ContentTypeOf(options.responseHeaders);
  if (fetched.Failed()) {
    result.failure = std::move(fetched.failure);
  } else if (!IsSuccess(fetched.httpStatus)) {
    result.failure = "HTTP " + std::to_string(fetched.httpStatus);
  } else if (ImageKindOf(fetched.body).empty()) {
    result.failure = "not an image";
  } else {
    result.image = std::move(fetched.body);
  }
  return result;
}

}  // namespace zv::app
