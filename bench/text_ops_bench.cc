// The toolkit functions that run for every index record, on records of
// about 100 characters. The "Baseline" rows do the same work with
// std::string, so a run prints its own point of comparison.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <string_view>

#include "platform/files/line_sink.h"
#include "strings/short_string.h"
#include "strings/text_ops.h"
#include "strings/words.h"

namespace {

const norvel::ShortString kRecord(
    "\"VOL1:\",\"<MSDOS.TEXTUTIL>\",\"WRAPTX12.ZIP\",\"1\",23456,\"B\",910214,"
    "\"Word-wrap text files, any width\"");
const norvel::ShortString kBlanked = norvel::TranslateChars(kRecord, ",", " ");

void BM_ExtractWord(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(norvel::ExtractWord(kBlanked, 7));
}
void BM_PosFrom(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(norvel::PosFrom(">", kRecord, 1));
}
void BM_LastPos(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(norvel::LastPos(",\"", kRecord, 0));
}
void BM_TranslateChars(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(norvel::TranslateChars(kRecord, ",", " "));
}

void BM_Baseline_StdStringFindAndReplace(benchmark::State& state) {
  const std::string record(kRecord.view());
  for (auto _ : state) {
    std::string copy = record;
    for (char& c : copy) {
      if (c == ',') c = ' ';
    }
    benchmark::DoNotOptimize(copy.rfind(",\""));
    benchmark::DoNotOptimize(copy);
  }
}

BENCHMARK(BM_ExtractWord);
BENCHMARK(BM_PosFrom);
BENCHMARK(BM_LastPos);
BENCHMARK(BM_TranslateChars);
BENCHMARK(BM_Baseline_StdStringFindAndReplace);

}  // namespace

#include "app/convert.h"

namespace {

class NullSink : public norvel::LineSink {
 public:
  std::size_t bytes = 0;

 protected:
  void Drain(std::string_view text) override { bytes += text.size(); }
};

void BM_ConvertRecord(benchmark::State& state) {
  NullSink import, index;
  for (auto _ : state) norvel::ConvertRecord(kRecord, &import, &index);
  benchmark::DoNotOptimize(import.bytes + index.bytes);
}
BENCHMARK(BM_ConvertRecord);

void BM_ReadAndConvertBaseline_Memchr(benchmark::State& state) {
  // The floor of any conversion: finding the record's line end.
  for (auto _ : state) benchmark::DoNotOptimize(std::memchr(kRecord.data(), '\n', kRecord.size()));
}
BENCHMARK(BM_ReadAndConvertBaseline_Memchr);

}  // namespace
