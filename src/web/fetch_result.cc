/*
 * Turns a transfer's failure text and HTTP status into why a page failed, and names the statuses
 * that may pass on a later try.
 */
#include "web/fetch_result.h"

namespace zv::web {

namespace {

constexpr int kFirstErrorStatus = 400;

}  // namespace

std::string PageFailure(const std::string& transferFailure, int httpStatus) {
  if (!transferFailure.empty()) return transferFailure;
  // For example, 404 gives "HTTP 404"; 399 gives nothing.
  if (httpStatus >= kFirstErrorStatus) return "HTTP " + std::to_string(httpStatus);
  return {};
}

bool IsTransientStatus(int httpStatus) {
  switch (httpStatus) {
    case 408:
    case 429:
    case 500:
    case 502:
    case 503:
    case 504:
      return true;
    default:
      return false;
  }
}

}  // namespace zv::web
