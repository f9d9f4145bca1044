// What loading a site profile costs: parsing the JSON, taking its texts to
// GBK and checking it, patterns compiled included. A front end loads one
// profile once, before its first request.
//   build/bench/profile_bench
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "app/site_profile_file.h"
#include "harvest/site_profile.h"

namespace {

// The whole built-in profile as a file holds it: every key, nine patterns.
const std::string& BuiltInProfileJson() {
  static const std::string json = zv::app::SiteProfileJson(zv::harvest::DefaultSiteProfile());
  return json;
}

// Patterns this thread has compiled before come from its cache.
void BM_ParseProfilePatternsCached(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(zv::app::ParseSiteProfile(BuiltInProfileJson()));
  state.SetBytesProcessed(state.iterations() * BuiltInProfileJson().size());
}
BENCHMARK(BM_ParseProfilePatternsCached)->Unit(benchmark::kMicrosecond);

// The built-in profile with every pattern made new (a leading comment), so
// loading it compiles (and JIT-compiles) all nine: as a program starting up
// meets it.
std::string ProfileJsonWithNewPatterns(int round) {
  zv::harvest::SiteProfile profile = zv::harvest::DefaultSiteProfile();
  const std::string comment = "(?#" + std::to_string(round) + ")";
  profile.titlePattern.insert(0, comment);
  profile.sourcePattern.insert(0, comment);
  for (zv::text::Text& pattern : profile.fieldPatterns) pattern.insert(0, comment);
  return zv::app::SiteProfileJson(profile);
}

void BM_ParseProfileFirstLoad(benchmark::State& state) {
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string json = ProfileJsonWithNewPatterns(round++);
    state.ResumeTiming();
    benchmark::DoNotOptimize(zv::app::ParseSiteProfile(json));
  }
}
BENCHMARK(BM_ParseProfileFirstLoad)->Unit(benchmark::kMicrosecond);

// The same from a file, as --profile reads it.
void BM_ReadProfileFileFirstLoad(benchmark::State& state) {
  const std::string path = "/tmp/zv-profile-bench.json";
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::ofstream(path, std::ios::binary) << ProfileJsonWithNewPatterns(round++);
    state.ResumeTiming();
    benchmark::DoNotOptimize(zv::app::ReadSiteProfile(path));
  }
}
BENCHMARK(BM_ReadProfileFileFirstLoad)->Unit(benchmark::kMicrosecond);

// Writing the profile out, as --print-profile does.
void BM_PrintProfile(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(zv::app::SiteProfileJson(zv::harvest::DefaultSiteProfile()));
}
BENCHMARK(BM_PrintProfile)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
