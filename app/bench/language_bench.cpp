// Characters per second of the broadcast-text conversion against libaribb24, on the event names,
// descriptions and service names of the shared captures, in the same run; the ratio is printed.
extern "C" {  // libaribb24's headers declare C functions without saying so
#include <aribb24/aribb24.h>
#include <aribb24/decoder.h>
}
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "APP_language.h"
#include "broadcast_texts.h"
#include "tvtest/bench_console.h"

namespace {

// Walks the three captures in turn, cuts each into sections and appends the texts of each section
// to one list. A file that cannot be opened reads as zero bytes and raises no error here, so the
// benchmarks notice only a list that is empty altogether.
std::vector<apptest::BroadcastText> LoadTexts() {
  const char* env = std::getenv("TV_FIXTURES");
  // A TV_FIXTURES that is set but empty counts as unset.
  const std::string dir = env && *env ? env : TV_FIXTURES_DEFAULT;
  std::vector<apptest::BroadcastText> texts;
  const struct {
    const char* file;
    bool ts;
  } sources[] = {{"tsduck-test/test-062.tstables.bin", false},
                 {"nak1114-ariblib/test_aa.ts", true},
                 {"tsduck-test/test-186.2.ts", true}};
  for (const auto& s : sources) {
    std::ifstream in(dir + "/" + s.file, std::ios::binary);
    // The extra parentheses round the first iterator keep this from being parsed as a function
    // declaration.
    const apptest::Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const auto& section : s.ts ? apptest::SectionsOfTs(bytes) : apptest::SectionsOfDump(bytes))
      apptest::TextsOfSection(section, s.file, &texts);
  }
  return texts;
}

// Loaded on the first call and kept, so both benchmarks convert the same texts; their check for an
// empty list makes that call before the timed loop.
const std::vector<apptest::BroadcastText>& Texts() {
  static const std::vector<apptest::BroadcastText> texts = LoadTexts();
  return texts;
}

// Characters of the texts (two-byte codes count once), for the rate.
size_t Characters() {
  // Sums bytes and halves the total: 10 bytes count as 5 characters, whatever the mix of codes.
  // Both rates use this figure, so it cancels out of the ratio.
  size_t n = 0;
  for (const auto& t : Texts()) n += t.bytes.size();
  return n / 2;
}

void BM_AppLangConverter(benchmark::State& state) {
  // No return is needed: after SkipWithError the loop below runs zero times.
  if (Texts().empty()) state.SkipWithError("fixtures not available");
  char out[APP_LANG_BUFFER_SIZE];
  for (auto _ : state) {
    for (const auto& t : Texts()) {
      out[0] = 0;
      benchmark::DoNotOptimize(
          App_lang_converter_with_return_buff(t.bytes.data(), static_cast<unsigned>(t.bytes.size()), out, 1));
    }
  }
  // kIsRate divides the total by the elapsed time: 1000 characters over 50 iterations in 2 s give
  // 25000.
  state.counters["chars/s"] = benchmark::Counter(double(Characters()) * double(state.iterations()),
                                                 benchmark::Counter::kIsRate);
}

void BM_Libaribb24(benchmark::State& state) {
  if (Texts().empty()) state.SkipWithError("fixtures not available");
  arib_instance_t* instance = arib_instance_new(nullptr);
  arib_decoder_t* decoder = arib_get_decoder(instance);
  std::vector<char> out(APP_LANG_BUFFER_SIZE * 2);
  for (auto _ : state) {
    for (const auto& t : Texts()) {
      // Set up and finalised for each text, so no decoder state carries over to the next; this
      // cost is part of the measured time.
      arib_initialize_decoder(decoder);
      benchmark::DoNotOptimize(arib_decode_buffer(decoder, t.bytes.data(), t.bytes.size(), out.data(), out.size()));
      arib_finalize_decoder(decoder);
    }
  }
  arib_instance_destroy(instance);
  state.counters["chars/s"] = benchmark::Counter(double(Characters()) * double(state.iterations()),
                                                 benchmark::Counter::kIsRate);
}

BENCHMARK(BM_AppLangConverter);
BENCHMARK(BM_Libaribb24);

// Prints the ratio of the two rates once both ran.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  using ConsoleReporter::ConsoleReporter;
  // Called as results come in, so the rates are kept in members until Finalize. The names must
  // equal the registered function names exactly.
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      auto it = r.counters.find("chars/s");
      if (it == r.counters.end()) continue;
      if (r.benchmark_name() == "BM_AppLangConverter") ours_ = it->second.value;
      if (r.benchmark_name() == "BM_Libaribb24") theirs_ = it->second.value;
    }
  }
  // A rate still at 0, as when a filter left one benchmark out, suppresses the line. Above 1 means
  // App_lang_converter is faster: 30 against 20 prints 1.50.
  void Finalize() override {
    ConsoleReporter::Finalize();
    if (ours_ > 0 && theirs_ > 0)
      std::printf("App_lang_converter / libaribb24 characters per second: %.2f\n", ours_ / theirs_);
  }

 private:
  double ours_ = 0, theirs_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const auto console = tvbench::ConsoleOptions(argc, argv);  // before Initialize takes the flags
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter(console);
  // Runs both benchmarks and then calls the reporter's Finalize, which prints the ratio.
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
