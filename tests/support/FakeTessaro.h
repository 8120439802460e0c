#pragma once

#include <QJsonObject>
#include <QString>
#include <QTemporaryDir>

// A temporary installed tree whose helper is tests/support/fake-tessaro, played
// from a scenario (see the top of that script for its keys):
//   FakeTessaroBundle bundle;
//   bundle.setScenario({{"steps", ...}, {"exit", 0}});
//   AnalysisRunner runner(bundle.projectRoot(), bundle.bundleLocation(), bundle.resolver());
class FakeTessaroBundle
{
public:
    FakeTessaroBundle();

    bool isValid() const { return m_root.isValid(); }
    // The folder that holds bin/ and libexec/brinvale/tessaro/tessaro.
    QString bundleLocation() const { return m_root.filePath(QStringLiteral("bundle")); }
    QString projectRoot() const { return m_root.filePath(QStringLiteral("project")); }
    // A scratch folder for photo folders, data and cache roots of a test.
    QString scratch(const QString &name) const;
    // Where the helper finds its scenario (beside its own path).
    QString scenarioPath() const;
    void setScenario(const QJsonObject &scenario) const;

    static QString scriptPath();

private:
    QTemporaryDir m_root;
};
