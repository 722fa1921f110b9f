// The records page with 100,000 records: a query result from its first byte to filled
// rows, and a sort by two columns.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "console/core/QueryResultReader.h"
#include "console/core/RecordSort.h"
#include "console/core/RecordTable.h"

namespace {

using namespace vl::console;

constexpr int kRecords = 100000;

std::string Pad(std::string text, std::size_t width, char fill) {
  text.resize(width, fill);
  return text;
}

// A database-mode QueryResultPush body of n rows, with the server's progress fields.
std::string DatabaseResult(int n) {
  std::mt19937 engine(1);
  auto rng = [&engine] { return static_cast<unsigned>(engine()); };
  std::string s = Pad("y", 2, '\0');
  for (int p = 0; p <= 100; p += 5) s += Pad(std::to_string(p), 10, '\0');
  s += Pad("y", 10, '\0') + Pad(std::to_string(n / 100), 10, '\0');
  std::string block;
  for (int i = 0; i < n; ++i) {
    char dateTime[32];
    std::snprintf(dateTime, sizeof dateTime, "%02u.%02u.20%02u %02u:%02u:%02u", 1 + rng() % 28,
                  1 + rng() % 12, 20 + rng() % 5, rng() % 24, rng() % 60, rng() % 60);
    std::string line = "\xCB\xE8\xED\xE8\xFF " + std::to_string(rng() % 64);  // "Линия n"
    block += Pad(dateTime, 20, ' ') + Pad(line, 20, ' ') + Pad("00:01:23", 10, ' ') +
             Pad(std::to_string(5550000 + rng() % 10000), 35, ' ') +
             Pad(std::to_string(100 + rng() % 100), 50, ' ') + Pad("", 30, ' ') +
             Pad(rng() % 10 ? "" : "\xEF\xF0\xEE\xE2\xE5\xF0\xE8\xF2\xFC", 20, ' ') + "00";
    if ((i + 1) % 100 == 0 || i + 1 == n) {
      s += Pad(block, kResultBlockSize, '\0');
      block.clear();
    }
    if (i + 1 == n / 100 * 100) s += Pad(std::to_string(n % 100), 10, '\0');
  }
  return s;
}

void BM_QueryResultToRows(benchmark::State& state) {
  static const std::string bytes = DatabaseResult(kRecords);
  for (auto _ : state) {
    QueryResultReader reader;
    for (std::size_t at = 0; at < bytes.size(); at += 65536)
      reader.Feed(std::string_view(bytes).substr(at, 65536));
    RecordTable table;
    table.ShowResult(reader.TakeRows());
    if (reader.GetState() != QueryResultReader::State::Complete || table.RowCount() != kRecords)
      state.SkipWithError("result not read");
    benchmark::DoNotOptimize(table.Rows().data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_QueryResultToRows)->Unit(benchmark::kMillisecond);

void BM_SortTwoColumns(benchmark::State& state) {
  QueryResultReader reader;
  reader.Feed(DatabaseResult(kRecords));
  const std::vector<RecordRow> rows = reader.TakeRows();
  const std::vector<SortKey> keys = {{kColumnLine, true}, {kColumnDate, false}};
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<RecordRow> copy = rows;
    state.ResumeTiming();
    SortRecordRows(copy, keys);
    benchmark::DoNotOptimize(copy.data());
  }
}
BENCHMARK(BM_SortTwoColumns)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
