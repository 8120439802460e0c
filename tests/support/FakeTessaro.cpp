/*
 * Builds a throwaway installed tree for tests whose helper executable is a symlink to the fake
 * script, alongside a project folder and scratch folders. The constructor lays out the tree under
 * the temporary root. setScenario writes the scenario JSON next to the helper, where the script
 * looks for it.
 */
#include "FakeTessaro.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

FakeTessaroBundle::FakeTessaroBundle()
{
    const QString helperFolder = bundleLocation() + QStringLiteral("/libexec/brinvale/tessaro");
    QDir().mkpath(helperFolder);
    QDir().mkpath(bundleLocation() + QStringLiteral("/bin"));
    QDir().mkpath(projectRoot());
    // The helper path becomes a symlink to the script in the source tree, so edits to the script
    // need no copying.
    QFile::link(scriptPath(), helperFolder + QStringLiteral("/tessaro"));
}

QString FakeTessaroBundle::scratch(const QString &name) const
{
    const QString path = m_root.filePath(QStringLiteral("scratch/") + name);
    QDir().mkpath(path);
    return path;
}

QString FakeTessaroBundle::scenarioPath() const
{
    return bundleLocation() +
           QStringLiteral("/libexec/brinvale/tessaro/fake-tessaro-scenario.json");
}

void FakeTessaroBundle::setScenario(const QJsonObject &scenario) const
{
    QFile file(scenarioPath());
    // If the file cannot be opened, nothing is written and no error is reported.
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(QJsonDocument(scenario).toJson(QJsonDocument::Compact));
}

QString FakeTessaroBundle::scriptPath()
{
    return QStringLiteral(BRINVALE_TESTS_DIR "/support/fake-tessaro");
}
