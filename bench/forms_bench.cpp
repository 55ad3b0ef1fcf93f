// The forms layer's list view filled the way the track lists fill it: 100,000 rows with a key,
// a text and two sub-items appended while the list is hidden, then shown (goal: under 0.3 s).
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include <QApplication>
#include <QTableView>
#include <benchmark/benchmark.h>
#include <string>

#include "platform/forms/forms.h"

namespace {

QApplication& benchApplication()
{
    static QApplication* app = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "forms_bench";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    return *app;
}

class BenchListForm : public forms::Form {
public:
    BenchListForm() : Form("frmBenchList")
    {
        Move(0, 0, 9000, 6000);
        lvwRows.Move(0, 0, 8800, 5500);
        lvwRows.ColumnHeaders.Add(0, "name", "Name", 2500);
        lvwRows.ColumnHeaders.Add(0, "len", "Length", 1200);
        lvwRows.ColumnHeaders.Add(0, "date", "Date", 1800);
    }
    forms::ListView lvwRows{this, "lvwRows"};
};

void BM_ListViewAppendHiddenThenShow(benchmark::State& state)
{
    benchApplication();
    forms::StartRuntime();
    const int rows = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto* form = forms::NewForm<BenchListForm>();
        form->Show();
        forms::DoEvents();
        state.ResumeTiming();

        forms::ListView& list = form->lvwRows;
        list.Visible(false);
        for (int i = 1; i <= rows; ++i) {
            std::string n = std::to_string(i);
            forms::ListItem& row = list.ListItems.Add(0, "k" + n, "Track " + n);
            row.SubItems(1, n + ".5 km");
            row.SubItems(2, "2026-01-01");
        }
        list.Visible(true);
        forms::DoEvents();
        benchmark::DoNotOptimize(list.view()->model()->rowCount());

        state.PauseTiming();
        forms::Unload(*form);
        forms::DoEvents();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_ListViewAppendHiddenThenShow)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
