/*
 * Plays a command-bar button for both the mail and the word host. The setters the add-in calls
 * print a line tagged with the bar's name, while style and visibility are ignored. Delete only
 * marks the button, and the bars' lookups by tag then skip it. Click is called by the simulator
 * and raises the click through the button's own event source. An add-in connected to it gets the
 * button and a CancelDefault of false.
 */
#pragma once

#include "platform/office/EventSource.h"
#include "platform/office/OutlookHost.h"

#include <QString>

#include <memory>

// A command-bar button of the played host: prints what the add-in sets on it and raises its click.
class TSimulatedButton : public IOutlookButton,
                         public TEventSource,
                         public std::enable_shared_from_this<TSimulatedButton>
{
public:
    // parameter becomes the tag; the caption starts empty, so Click prints the tag until
    // SetCaption is called.
    TSimulatedButton(QString bar, QString parameter) : m_bar(std::move(bar)), m_tag(std::move(parameter)) {}
    IConnectionPoint *FindConnectionPoint(const QUuid &id) override { return TEventSource::FindConnectionPoint(id); }
    QString Tag() const override { return m_tag; }
    void SetTag(const QString &tag) override { m_tag = tag; }
    void SetTooltipText(const QString &text) override { print("tooltip", text); }
    void SetStyle(int) override {}
    void SetPicture(const QString &imageName) override { print("picture", imageName); }
    void Delete() override
    {
        m_deleted = true;
        print("deleted", QString());
    }
    void SetCaption(const QString &caption) override
    {
        m_caption = caption;
        print("caption", caption);
    }
    void SetVisible(bool) override {}

    bool Deleted() const { return m_deleted; }
    QString Caption() const { return m_caption; }
    // The user clicks: Click(Button, CancelDefault).
    void Click();

private:
    void print(const char *what, const QString &value) const;

    QString m_bar;
    QString m_tag;
    QString m_caption;
    bool m_deleted = false;
};
