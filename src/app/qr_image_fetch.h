// FetchQrImage: one QR picture, taken only when it really is one: the whole
// response arrived, its status is 2xx, and its bytes start like a GIF, PNG,
// JPEG, BMP or WebP picture. An error page, a half picture or anything else
// is a failure with its reason, so it is never saved as an image.
//
// Blocks the calling thread for at most one transfer (see kTransferDeadline).
// Any thread may call these.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "text/text.h"
#include "web/cancel_token.h"

namespace zv::app {

struct QrImageFetch {
  text::Bytes image;        // a whole picture; empty on failure
  std::string contentType;  // as the response named it
  std::string failure;      // why there is no picture ("HTTP 404", "not an image", ...)
};

// `url` is the GBK text of the table's QR image cell.
QrImageFetch FetchQrImage(const text::Text& url, const web::CancelToken* cancel);

// The kind of picture `bytes` start like: "gif", "png", "jpg", "bmp" or
// "webp"; empty when they start like none of them.
std::string_view ImageKindOf(std::span<const unsigned char> bytes);

}  // namespace zv::app
