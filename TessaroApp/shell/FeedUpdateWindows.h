#pragma once

#include "platform/updates/FeedUpdater.h"

#include <QPointer>

#include <functional>

#include <QDialog>

// The feed updater's own small windows: up to date, a newer version with its release notes and
// download, or what went wrong. Texts that come from the feed are shown as plain text, and only
// https release notes are ever opened. One window at a time: a new result replaces the last.
class FeedUpdateWindows final : public FeedUpdateUserDriver
{
public:
    using UrlOpener = std::function<void(const QUrl &url)>;
    // `openUrl` hands an address to the desktop; by default QDesktopServices.
    explicit FeedUpdateWindows(UrlOpener openUrl = {});
    ~FeedUpdateWindows() override;

    void showUpToDate(const QString &currentVersion) override;
    void showUpdateFound(const AppcastItem &item, const QString &currentVersion,
                         std::function<void()> download) override;
    void showFailure(FeedUpdateFailure failure, const QString &detail) override;

    // The window on screen, if any; its object name is "brinvale.update-window".
    QDialog *window() const { return m_window; }

private:
    QDialog *present(const QString &headline, const QString &body);

    UrlOpener m_openUrl;
    QPointer<QDialog> m_window;
};
