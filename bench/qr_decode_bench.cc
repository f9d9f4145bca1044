// Reading the links out of QR pictures. Decoding alone: one demo code per
// iteration, as GIF, PNG and JPEG, and larger pictures holding a code; 1,000
// demo codes with the spread of their times; the largest picture allowed,
// holding no code. Then the whole download of 1,000 demo codes from the demo site on
// loopback (saving, decoding, the index), reporting the time per image and
// the process's peak resident memory.
//   build/bench/qr_decode_bench
//   build/bench/qr_decode_bench --benchmark_filter=Download   (peak memory of the download alone)
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "app/qr_decode.h"
#include "app/qr_download.h"
#include "demo-site/demo_content.h"
#include "demo-site/demo_pages.h"
#include "demo-site/demo_site.h"
#include "demo-site/gif_image.h"
#include "demo-site/raster_image.h"

namespace {

constexpr std::uint64_t kFirstId = 100000000;
constexpr int kDistinctPictures = 64;

double PeakResidentMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

double ThreadCpuMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

std::span<const std::uint8_t> AsBytes(const std::string& file) {
  return {reinterpret_cast<const std::uint8_t*>(file.data()), file.size()};
}

// Each demo code `scale` times larger in every direction.
zv::demo::Bitmap Enlarged(const zv::demo::Bitmap& bitmap, int scale) {
  zv::demo::Bitmap large{bitmap.width * scale, bitmap.height * scale, {}};
  large.pixels.reserve(static_cast<std::size_t>(large.width) * large.height);
  for (int y = 0; y < large.height; ++y)
    for (int x = 0; x < large.width; ++x) large.pixels.push_back(bitmap.At(x / scale, y / scale));
  return large;
}

enum Format { kGif, kPng, kJpeg };

std::string Encode(Format format, const zv::demo::Bitmap& bitmap) {
  switch (format) {
    case kGif:
      return zv::demo::EncodeGif(bitmap);
    case kPng:
      return zv::demo::EncodePng(bitmap);
    case kJpeg:
      break;
  }
  return zv::demo::EncodeJpeg(bitmap);
}

// Arguments: the format, and how many times the demo code is enlarged.
void BM_DecodeQrImage(benchmark::State& state) {
  const auto format = static_cast<Format>(state.range(0));
  const int scale = static_cast<int>(state.range(1));
  std::vector<std::string> files;
  for (int i = 0; i < kDistinctPictures; ++i)
    files.push_back(Encode(format, Enlarged(zv::demo::QrBitmap(kFirstId + 2 * i), scale)));
  std::size_t next = 0;
  int decoded = 0;
  for (auto _ : state) {
    decoded += zv::app::DecodeQrImage(AsBytes(files[next])).text.empty() ? 0 : 1;
    next = (next + 1) % files.size();
  }
  if (decoded != state.iterations()) state.SkipWithError("a demo code was not decoded");
  const zv::demo::Bitmap sample = Enlarged(zv::demo::QrBitmap(kFirstId), scale);
  state.counters["pixels"] = static_cast<double>(sample.width) * sample.height;
  state.counters["file_KB"] = static_cast<double>(files[0].size()) / 1024.0;
}
BENCHMARK(BM_DecodeQrImage)
    ->ArgNames({"format", "scale"})
    ->Args({kGif, 1})
    ->Args({kPng, 1})
    ->Args({kJpeg, 1})
    ->Args({kJpeg, 5})
    ->Args({kJpeg, 18})  // 3996 x 3996, just below the pixel limit
    ->Unit(benchmark::kMillisecond);

// The 1,000 demo codes of the download below, each in the format the site
// serves it in, each decoded once per iteration: the spread over pictures.
void BM_DecodeThousandDemoPictures(benchmark::State& state) {
  std::vector<std::string> files;
  for (std::uint64_t id = kFirstId; id < kFirstId + 1000; ++id) {
    const std::string path = zv::demo::QrImagePath(id);
    const Format format = path.ends_with(".png") ? kPng : path.ends_with(".jpg") ? kJpeg : kGif;
    files.push_back(Encode(format, zv::demo::QrBitmap(id)));
  }
  std::vector<double> milliseconds;  // CPU time of this thread: other load on the machine stays out
  for (auto _ : state) {
    for (const std::string& file : files) {
      const double start = ThreadCpuMilliseconds();
      const bool decoded = !zv::app::DecodeQrImage(AsBytes(file)).text.empty();
      milliseconds.push_back(ThreadCpuMilliseconds() - start);
      if (!decoded) state.SkipWithError("a demo code was not decoded");
    }
  }
  std::sort(milliseconds.begin(), milliseconds.end());
  state.counters["cpu_min_ms"] = milliseconds.front();
  state.counters["cpu_median_ms"] = milliseconds[milliseconds.size() / 2];
  state.counters["cpu_max_ms"] = milliseconds.back();
}
BENCHMARK(BM_DecodeThousandDemoPictures)->Unit(benchmark::kMillisecond)->Iterations(3);

// The slowest case: a picture just below the pixel limit with no code in
// it, where the reader tries every way before it gives up.
void BM_DecodeLargePictureWithoutCode(benchmark::State& state) {
  zv::demo::Bitmap noise{3996, 3996, {}};
  std::uint32_t seed = 12345;
  for (int i = 0; i < noise.width * noise.height; ++i) {
    seed = seed * 1664525u + 1013904223u;
    noise.pixels.push_back(seed >> 31);
  }
  const std::string file = zv::demo::EncodeJpeg(noise);
  for (auto _ : state) {
    if (!zv::app::DecodeQrImage(AsBytes(file)).text.empty()) state.SkipWithError("a code in noise");
  }
  state.counters["file_KB"] = static_cast<double>(file.size()) / 1024.0;
  state.counters["peak_RSS_MB"] = PeakResidentMegabytes();
}
BENCHMARK(BM_DecodeLargePictureWithoutCode)->Unit(benchmark::kMillisecond);

// 1,000 demo codes (a quarter PNG, a quarter JPEG, half GIF) downloaded,
// saved, decoded and indexed by the download window's machinery.
void BM_DownloadAndIndex1000(benchmark::State& state) {
  constexpr int kImages = 1000;
  zv::demo::DemoSite site;
  if (!site.Start()) return state.SkipWithError("the demo site did not start");
  std::vector<zv::app::QrJob> jobs;
  for (int i = 0; i < kImages; ++i) {
    const std::uint64_t id = kFirstId + static_cast<std::uint64_t>(i);
    jobs.push_back({std::to_string(i + 1), "demo",
                    "http://127.0.0.1:" + std::to_string(site.Port()) + zv::demo::QrImagePath(id),
                    "s"});
  }
  const auto folder =
      std::filesystem::temp_directory_path() / ("zv-qr-bench-" + std::to_string(getpid()));
  const double residentBefore = PeakResidentMegabytes();
  zv::app::QrProgress last;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    zv::app::QrDownloader downloader(jobs, folder.string(),
                                     [&](const zv::app::QrProgress& p) { last = p; });
    downloader.Start();
    downloader.Wait();
  }
  const std::chrono::duration<double, std::milli> elapsed =
      std::chrono::steady_clock::now() - start;
  std::filesystem::remove_all(folder);
  if (last.decoded != kImages) state.SkipWithError("not every image was decoded");
  state.counters["images"] = kImages;
  state.counters["decoded"] = last.decoded;
  state.counters["ms_per_image"] =
      elapsed.count() / (static_cast<double>(kImages) * static_cast<double>(state.iterations()));
  state.counters["peak_RSS_MB_before"] = residentBefore;
  state.counters["peak_RSS_MB"] = PeakResidentMegabytes();
}
BENCHMARK(BM_DownloadAndIndex1000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
