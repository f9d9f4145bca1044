#include "web/fetch_result.h"

namespace zv::web {

namespace {

constexpr int kFirstErrorStatus = 400;

}  // namespace

std::string PageFailure(const std::string& transferFailure, int httpStatus) {
  if (!transferFailure.empty()) return transferFailure;
  if (httpStatus >= kFirstErrorStatus) return "HTTP " + std::to_string(httpStatus);
  return {};
}

}  // namespace zv::web
