/*
 * Picks the site a front end harvests and keeps it open: ChooseSite turns a command-line or
 * environment address into a SiteChoice, and HarvestSite::Open either keeps that address as it is
 * or starts the embedded demo server and takes the demo's base URL as the site.
 */
#include "app/harvest_site.h"

#include "app/site_address.h"
#include "demo-site/demo_site.h"
#include "web/curl_transfer.h"

namespace zv::app {

HarvestSite::HarvestSite(SiteSource source, std::string url, std::unique_ptr<demo::DemoSite> demo)
    : source_(source), url_(std::move(url)), demo_(std::move(demo)) {}

// The embedded demo stops once the connections to it are closed: it would
// otherwise wait for each kept-alive one to time out.
HarvestSite::~HarvestSite() {
  if (demo_) web::CloseIdleConnections();
}

std::optional<SiteChoice> ChooseSite(const std::string& commandLineUrl, const char* environmentUrl,
                                     std::string* error) {
  // An environment value that is an empty string counts as unset, so the embedded demo is chosen.
  if (!commandLineUrl.empty() || (environmentUrl != nullptr && *environmentUrl != '\0')) {
    const bool fromCommandLine = !commandLineUrl.empty();
    const std::string url = fromCommandLine ? commandLineUrl : environmentUrl;
    if (!IsSiteUrl(url)) {
      *error = std::string(fromCommandLine ? "--site" : kSiteVariable) +
               " must be http(s)://host[:port]: " + url;
      return std::nullopt;
    }
    return SiteChoice{fromCommandLine ? SiteSource::CommandLine : SiteSource::Environment, url};
  }
  // A default SiteChoice is the embedded demo on port 0.
  return SiteChoice{};
}

std::unique_ptr<HarvestSite> HarvestSite::Open(const SiteChoice& choice, std::string* error) {
  if (choice.source != SiteSource::EmbeddedDemo)
    return std::unique_ptr<HarvestSite>(new HarvestSite(choice.source, choice.url, nullptr));
  demo::DemoSiteOptions options;  // 127.0.0.1
  options.port = choice.demoPort;
  auto demo = std::make_unique<demo::DemoSite>(options);
  if (!demo->Start()) {
    *error = "the built-in demo site cannot listen on 127.0.0.1";
    // Port 0 asks for a free port, so the message names a port only when a fixed one was asked
    // for.
    if (choice.demoPort != 0) *error += " port " + std::to_string(choice.demoPort);
    return nullptr;
  }
  // Read only once Start has succeeded; this URL, not choice.url, becomes the site.
  std::string url = demo->BaseUrl();
  return std::unique_ptr<HarvestSite>(
      new HarvestSite(SiteSource::EmbeddedDemo, std::move(url), std::move(demo)));
}

}  // namespace zv::app
