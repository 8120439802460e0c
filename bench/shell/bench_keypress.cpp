// Key press to review command, through the key-event bridge of a shown window,
// alone and with the sidebar brought up to date for a pick in a 10,000-photo
// workspace (1,000 groups of 10). Run with QT_QPA_PLATFORM=offscreen.
#include "shell/ReviewKeyboardShortcutBridge.h"
#include "shell/SidebarModel.h"
#include "workspace/ReviewCollectionKind.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <benchmark/benchmark.h>

namespace {

struct Window
{
    QWidget widget;
    ReviewKeyboardShortcutBridge bridge;

    Window()
    {
        widget.resize(400, 300);
        widget.show();
        widget.activateWindow();
        QApplication::processEvents();
        bridge.attach(&widget);
        bridge.setEnabled(true);
    }
};

SidebarContent tenThousandPhotos()
{
    SidebarContent content;
    content.sourceLabel = QStringLiteral("Wedding");
    for (int g = 0; g < 1000; ++g) {
        AnalysisGroup group;
        group.id = QStringLiteral("group_%1").arg(g, 4, 10, QLatin1Char('0'));
        for (int p = 0; p < 10; ++p) {
            AnalysisPhoto photo;
            photo.path =
                QStringLiteral("/shoot/IMG_%1.JPG").arg(g * 10 + p, 5, 10, QLatin1Char('0'));
            photo.filename = photo.path.mid(8);
            group.photos << photo;
        }
        content.groups << group;
    }
    content.summary.totalPhotos = content.summary.groupedCount = 10000;
    for (ReviewCollectionKind kind : ReviewCollectionKinds::all()) {
        AnalysisGroup collection;
        collection.id = ReviewCollectionKinds::groupID(kind);
        content.smartCollections << collection;
    }
    return content;
}

void BM_KeyPressToCommand(benchmark::State &state)
{
    Window window;
    qint64 delivered = 0;
    window.bridge.setOnCommand([&delivered](ReviewCommand) {
        ++delivered;
        return true;
    });
    for (auto _ : state)
        QTest::keyClick(window.widget.windowHandle(), Qt::Key_Right);
    if (delivered != state.iterations())
        state.SkipWithError("a key press was not delivered exactly once");
}
BENCHMARK(BM_KeyPressToCommand)->Repetitions(9)->ReportAggregatesOnly(true);

void BM_KeyPressToSidebarUpdate(benchmark::State &state)
{
    Window window;
    SidebarContent content = tenThousandPhotos();
    SidebarModel model;
    model.setContent(content);
    int next = 0;
    window.bridge.setOnCommand([&](ReviewCommand command) {
        if (command.kind() != ReviewCommand::Kind::togglePick)
            return false;
        // Pick the next photo: its group's subtitle and the Picked count change.
        AnalysisPhoto &photo = content.groups[next % 1000].photos[(next / 1000) % 10];
        const bool picked = !(photo.decision && photo.decision->pick);
        photo.decision = ReviewDecision{std::nullopt, picked, false, false};
        if (picked)
            content.smartCollections[0].photos << photo;
        else
            content.smartCollections[0].photos.removeIf(
                [&photo](const AnalysisPhoto &p) { return p.path == photo.path; });
        ++next;
        model.setContent(content);
        return true;
    });
    for (auto _ : state)
        QTest::keyClick(window.widget.windowHandle(), Qt::Key_P);
}
BENCHMARK(BM_KeyPressToSidebarUpdate)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
