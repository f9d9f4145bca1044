// FetchResult: what one page fetch brought back, and why the page failed if
// it did.
//
// The page routines themselves answer with the body alone (empty when
// anything failed); their *Result variants hand back this value, so the
// cause travels with the page to whoever keeps it. A plain value: it belongs
// to the thread that holds it.
#pragma once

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

  bool Failed() const { return !failure.empty(); }
};

// Why a page counts as failed: the transfer's own failure when it has one,
// else "HTTP <status>" for a status of 400 or more, else nothing.
std::string PageFailure(const std::string& transferFailure, int httpStatus);

}  // namespace zv::web
