#pragma once

#include <QString>

// Where a run stands, on one scale for the whole run: each stage owns a part
// of it, so the bar that the application draws from (current, total) moves
// only forwards, from the first photo read to the last line written.
class RunProgress
{
public:
    enum class Stage
    {
        scan,    // walking the folder and looking at each file's header
        convert, // reading HEIC and camera RAW photos (they are read first)
        embed,   // reading the other photos
        cluster, // grouping them
        report,  // recommending, and writing the manifest and the analysis
        done,
    };

    static constexpr qint64 scale = 1000;

    // The helper's name of a stage, as it goes on its progress lines.
    static QString name(Stage stage);
    static QString message(Stage stage);

    // The point on the scale for `completed` of `total` in `stage`; never
    // below a point given before.
    qint64 advance(Stage stage, qint64 completed, qint64 total);

private:
    qint64 m_last = 0;
};
