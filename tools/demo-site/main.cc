// zorvane-demo-site: serves the demo directory until asked to stop (stop_request.h).
//   zorvane-demo-site [--host H] [--port N] [--latency-ms N] [--entries-per-page N]
//                     [--fail-rate F] [--pages-per-keyword N] [--layout classic|restyled]
//                     [--detail-kb N]
//                     | --help | --version
// Prints the base URL on stdout once it listens. Bad arguments exit with 2.
#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "demo-site/demo_site.h"
#include "demo-site/stop_request.h"
#include "zorvane_version.h"

namespace {

// Appended to every argument error message.
constexpr const char* kUsage =
    "usage: zorvane-demo-site [--host H] [--port N] [--latency-ms N] [--entries-per-page N] "
    "[--fail-rate F] [--pages-per-keyword N] [--layout classic|restyled] [--detail-kb N]";

constexpr const char* kHelp =
    "Usage: zorvane-demo-site [OPTION]...\n"
    "Serves a demo directory site, in the layout zorvane and zorvane-harvest read,\n"
    "until interrupted (SIGINT or SIGTERM). Prints its base URL once it listens.\n"
    "Both programs serve the same demo themselves when started without a site.\n"
    "\n"
    "  --host H                 the address to listen on (default 127.0.0.1)\n"
    "  --port N                 the port, 0 for any free one (default 8731)\n"
    "  --latency-ms N           delay every answer by N ms (default 0)\n"
    "  --entries-per-page N     entries on a result page (default 20)\n"
    "  --fail-rate F            the share of detail pages answered with 500 (default 0)\n"
    "  --pages-per-keyword N    result pages with entries per keyword (default 50)\n"
    "  --layout L               classic (default), or restyled: the same directory after\n"
    "                           a redesign, for trying site profiles (zorvane-harvest --check)\n"
    "  --detail-kb N            pad classic detail pages to about N KB with site furniture\n"
    "                           (navigation, related entries, scripts; default 0)\n"
    "  --help                   print this help and exit\n"
    "  --version                print the version and exit\n";

// Like the site's parser, but bounded: the whole text must be a number within [low, high]. The
// type comes from low and high, so --fail-rate, bounded by 0.0 and 1.0, parses a double, while the
// other options parse an int. E.g. "70000" for --port or "1.5" for --fail-rate yields nothing.
template <typename Number>
std::optional<Number> ParseNumber(std::string_view text, Number low, Number high) {
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  const bool inRange = value >= low && value <= high;  // false for NaN as well
  if (error != std::errc() || end != text.data() + text.size() || !inRange) return std::nullopt;
  return value;
}

// Fills `options` from the arguments; the message of the first bad one otherwise.
std::optional<std::string> ParseArguments(int argc, char** argv,
                                          zv::demo::DemoSiteOptions& options) {
  // Set before parsing, so only an explicit --port 0 asks for a free port; DemoSiteOptions' own
  // default is 0.
  options.port = zv::demo::kDefaultDemoSitePort;
  for (int i = 1; i < argc; ++i) {
    const std::string_view name = argv[i];
    // Every option takes a value, so --help or --version among other arguments is not special
    // here. It fails either as a missing value or as an unknown option.
    if (i + 1 >= argc) return "missing value for " + std::string(name);
    const std::string_view value = argv[++i];
    bool valid = true;
    // Stores the parsed number only when there is one, so a bad value leaves the field unchanged,
    // and records whether parsing succeeded.
    const auto take = [&valid](auto parsed, auto& field) {
      if (parsed) field = *parsed;
      valid = parsed.has_value();
    };
    // Only an empty host is rejected here; an unusable address fails later, when Start cannot bind
    // it.
    if (name == "--host") {
      options.host = value;
      valid = !value.empty();
    } else if (name == "--port") {
      take(ParseNumber(value, 0, 65535), options.port);
    } else if (name == "--latency-ms") {
      take(ParseNumber(value, 0, 600000), options.latencyMs);
    } else if (name == "--entries-per-page") {
      take(ParseNumber(value, 0, 1000), options.entriesPerPage);
    } else if (name == "--fail-rate") {
      take(ParseNumber(value, 0.0, 1.0), options.failRate);
    } else if (name == "--pages-per-keyword") {
      take(ParseNumber(value, 0, 100000), options.pagesPerKeyword);
    } else if (name == "--layout") {
      // Any other word fails. classic changes nothing, since it is already the default.
      valid = value == "classic" || value == "restyled";
      if (value == "restyled") options.layout = zv::demo::DemoLayout::Restyled;
    } else if (name == "--detail-kb") {
      take(ParseNumber(value, 0, 16384), options.detailPageKb);
    } else {
      // Returns before the value check, since the name itself is unknown.
      return "unknown option " + std::string(name);
    }
    // A repeated option overwrites the earlier one: --port 1 --port 2 gives 2.
    if (!valid) return "bad value for " + std::string(name) + ": " + std::string(value);
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  zv::demo::DemoSiteOptions options;
  // --help and --version are honoured only as the sole argument.
  if (argc == 2 && std::string_view(argv[1]) == "--help") {
    std::printf("%s", kHelp);
    return 0;
  }
  if (argc == 2 && std::string_view(argv[1]) == "--version") {
    std::printf("zorvane-demo-site %s\n", zv::kVersion);
    return 0;
  }
  if (const auto problem = ParseArguments(argc, argv, options)) {
    std::fprintf(stderr, "zorvane-demo-site: %s (%s)\n", problem->c_str(), kUsage);
    return 2;
  }

  zv::demo::StopRequest stop;  // before any thread starts
  zv::demo::DemoSite site(options);
  if (!site.Start()) {
    // Reports the requested port, which is 0 when any free port was asked for.
    std::fprintf(stderr, "zorvane-demo-site: cannot listen on %s:%d\n", options.host.c_str(),
                 options.port);
    return 1;
  }
  std::printf("%s\n", site.BaseUrl().c_str());
  // Flushed at once, since stdout is block-buffered when it is not a terminal; a process reading
  // the pipe gets the URL while the site runs.
  std::fflush(stdout);

  // Blocks until a stop is requested. Stop then waits for the requests in progress before main
  // returns.
  stop.Wait();
  site.Stop();
  return 0;
}
