// FetchResult: what one page fetch brought back, and why the page failed if
// it did.
//
// The page routines themselves answer with the body alone (empty when
// anything failed); their *Result variants hand back this value, so the
// cause travels with the page to whoever keeps it. A plain value: it belongs
// to the thread that holds it.
#pragma once

#include <chrono>
#include <string>

#include "text/text.h"

namespace zv::web {

struct FetchResult {
  text::Bytes body;    // what the page routine returns
  int httpStatus = 0;  // the status of the last response; 0 when none arrived
  // Short and specific ("connection refused", "timed out after 30 s",
  // "HTTP 503", "redirect to file: refused"); empty for a page that arrived
  // whole with a status below 400.
  std::string failure;
  // Whether fetching the page again later may bring it: the connection was
  // refused or reset, the transfer timed out, or the server answered 408,
  // 429, 500, 502, 503 or 504. A cancelled fetch, a refused scheme, a body
  // over the size limit or a 404 never may.
  bool transient = false;
  // The wait the server asked for with Retry-After (seconds, or an HTTP date
  // taken as seconds from now); 0 when it asked for none.
  std::chrono::seconds retryAfter{0};

  bool Failed() const { return !failure.empty(); }
};

// Why a page counts as failed: the transfer's own failure when it has one,
// else "HTTP <status>" for a status of 400 or more, else nothing.
std::string PageFailure(const std::string& transferFailure, int httpStatus);

// Whether a response of this status may be followed by a good one later:
// 408, 429, 500, 502, 503 and 504.
bool IsTransientStatus(int httpStatus);

}  // namespace zv::web
