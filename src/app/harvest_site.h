// The directory site a front end harvests for its whole life, chosen once at
// start-up: the address given by --site, else the one in the environment
// variable ZORVANE_SITE, else the demo directory, served by this process on
// a free loopback port for as long as the HarvestSite lives. That way a
// program started with no site at all (from the desktop menu, say) still
// harvests something real, and says which site it is.
//
// Thread rule: opened and destroyed on the front end's main thread, after
// every harvest against it has ended; the accessors may be read from any
// thread.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace zv::demo {
class DemoSite;
}

namespace zv::app {

// The environment variable both front ends read a site address from.
inline constexpr const char* kSiteVariable = "ZORVANE_SITE";

enum class SiteSource { CommandLine, Environment, EmbeddedDemo };

struct SiteChoice {
  SiteSource source = SiteSource::EmbeddedDemo;
  std::string url;   // "http(s)://host[:port]"; empty for the embedded demo
  int demoPort = 0;  // the embedded demo's port; 0 for a free one
};

// `commandLineUrl` wins when not empty, then `environmentUrl` when neither
// null nor empty, then the embedded demo. Nothing, with `error` naming the
// problem in one line, when the winning address is not "http(s)://host[:port]".
// Pure: a front end calls it while it checks its command line.
std::optional<SiteChoice> ChooseSite(const std::string& commandLineUrl, const char* environmentUrl,
                                     std::string* error);

class HarvestSite {
 public:
  // The chosen site; the embedded demo starts serving here. Nothing, with
  // `error` set, when it cannot.
  static std::unique_ptr<HarvestSite> Open(const SiteChoice& choice, std::string* error);
  ~HarvestSite();
  HarvestSite(const HarvestSite&) = delete;
  HarvestSite& operator=(const HarvestSite&) = delete;

  // "scheme://host:port", the engine's site.
  const std::string& Url() const { return url_; }
  SiteSource Source() const { return source_; }

 private:
  HarvestSite(SiteSource source, std::string url, std::unique_ptr<demo::DemoSite> demo);

  SiteSource source_;
  std::string url_;
  std::unique_ptr<demo::DemoSite> demo_;  // only for the embedded demo
};

}  // namespace zv::app
