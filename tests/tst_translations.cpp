// SPDX-License-Identifier: GPL-3.0-or-later
// The program in the user's language: every text translated, and the window and a batch's
// messages with no English left.
#include "mainwindow/mainwindow.h"
#include "tests/dialogwatcher.h"
#include "tests/mainwindowtestaccess.h"
#include "tests/runfolder.h"
#include "tests/testsupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTableWidget>
#include <QTranslator>
#include <QXmlStreamReader>
#include <QtTest>

#include <memory>

using Access = MainWindowTestAccess;
using testsupport::RunFolder;

namespace {

// One message of a Qt .ts file; type holds the translation element's type attribute.
struct Message
{
    QString source;
    QString translation;
    QString type; // "unfinished", "vanished", "obsolete" or empty
};

// The reader streams through the XML. Each message start resets the entry, source fills its text,
// and translation completes it and appends it. Other elements, such as context names and
// locations, are skipped. An unreadable file gives an empty list.
QList<Message> messagesOf(const QString &tsFile)
{
    QFile file(tsFile);
    QList<Message> messages;
    if (!file.open(QIODevice::ReadOnly))
        return messages;
    QXmlStreamReader xml(&file);
    Message message;
    while (!xml.atEnd()) {
        if (!xml.readNextStartElement())
            continue;
        if (xml.name() == QLatin1String("message")) {
            message = {};
        } else if (xml.name() == QLatin1String("source")) {
            message.source = xml.readElementText();
        } else if (xml.name() == QLatin1String("translation")) {
            message.type = xml.attributes().value(QLatin1String("type")).toString();
            message.translation = xml.readElementText();
            messages << message;
        }
    }
    return messages;
}

QString tsFile(const QString &language)
{
    // For example "de" gives the source folder's translations/quorvel_de.ts.
    return QStringLiteral(QUORVEL_SOURCE_DIR "/translations/quorvel_%1.ts").arg(language);
}

// The placeholders (%1 ...) of a text, sorted.
QStringList placeholders(const QString &text)
{
    QStringList found;
    // Only one digit is matched, so "%10" counts as "%1". Sorting lets the order differ between
    // languages: "%2 of %1" and "%1 of %2" compare equal.
    static const QRegularExpression placeholder(QStringLiteral("%\\d"));
    for (const QRegularExpressionMatch &match : placeholder.globalMatch(text))
        found << match.captured();
    found.sort();
    return found;
}

// Access keys: "&" before a character, "&&" being a plain "&".
int accessKeys(QString text)
{
    // Doubled ampersands go first, so "Save && &Quit" counts one key.
    text.remove(QStringLiteral("&&"));
    return int(text.count(QLatin1Char('&')));
}

// The texts that stay as they are in every language: names of the program and of places, and
// texts without words.
bool staysAsItIs(const QString &source)
{
    // These texts may equal their source, so everyTextTranslated does not require them to differ.
    static const QStringList kept{QStringLiteral("Quorvel"),      QStringLiteral("MainWindow"),
                                  QStringLiteral("/Output_Dir/"), QStringLiteral(", "),
                                  QStringLiteral("%1 → %2"),      QStringLiteral("%1: %2")};
    return kept.contains(source);
}

// Every text a window or a dialog shows, its access keys taken out.
QStringList textsOf(QWidget *top)
{
    // Labels count whether shown or not, but hidden buttons are skipped. Empty strings are dropped
    // at the end, because most widgets have no tooltip or accessible text.
    QStringList texts{top->windowTitle()};
    for (const QLabel *label : top->findChildren<QLabel *>())
        texts << label->text();
    for (const QAbstractButton *button : top->findChildren<QAbstractButton *>()) {
        if (button->isVisible())
            texts << button->text();
    }
    for (const QTableWidget *table : top->findChildren<QTableWidget *>()) {
        for (int column = 0; column < table->columnCount(); ++column) {
            if (const QTableWidgetItem *header = table->horizontalHeaderItem(column))
                texts << header->text();
        }
    }
    for (const QWidget *widget : top->findChildren<QWidget *>()) {
        texts << widget->toolTip() << widget->accessibleName() << widget->accessibleDescription();
    }
    for (QString &text : texts)
        text.remove(QLatin1Char('&'));
    texts.removeAll(QString());
    return texts;
}

} // namespace

class TestTranslations : public QObject
{
    Q_OBJECT

private slots:
    void everyTextTranslated_data();
    void everyTextTranslated();
    void noEnglishLeft_data();
    void noEnglishLeft();

private:
    // Installs the program's and Qt's translations of that language for this test function.
    bool useLanguage(const QString &language);
    // The English texts that language translates into other words.
    QSet<QString> englishOnly(const QString &language) const;

    // Owned here, because an installed QTranslator must outlive its installation. The guard in
    // noEnglishLeft removes and frees them.
    std::vector<std::unique_ptr<QTranslator>> translators;
};

void TestTranslations::everyTextTranslated_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("German") << "de";
    QTest::newRow("French") << "fr";
    QTest::newRow("Spanish") << "es";
}

// A text left out of a language fails here, before a user meets it in English.
void TestTranslations::everyTextTranslated()
{
    QFETCH(QString, language);
    const QList<Message> messages = messagesOf(tsFile(language));
    // Guards against an unreadable file, whose empty list would pass every check below.
    QVERIFY(messages.size() > 50);
    for (const Message &message : messages) {
        const QByteArray what = message.source.toUtf8();
        // An unfinished, vanished or obsolete entry fails the test; what names the source in the
        // failure message.
        QVERIFY2(message.type.isEmpty(), what.constData());
        QVERIFY2(!message.translation.trimmed().isEmpty(), what.constData());
        QVERIFY2(placeholders(message.translation) == placeholders(message.source),
                 what.constData());
        QVERIFY2(accessKeys(message.translation) == accessKeys(message.source), what.constData());
        if (!staysAsItIs(message.source))
            QVERIFY2(message.translation != message.source, what.constData());
    }
}

bool TestTranslations::useLanguage(const QString &language)
{
    auto own = std::make_unique<QTranslator>();
    // The program's own translation is required; Qt's qtbase file below is optional, and when it
    // is missing nothing is installed for it.
    if (!own->load(QStringLiteral("quorvel_") + language,
                   testsupport::programDir() + QStringLiteral("/translations")))
        return false;
    QCoreApplication::installTranslator(own.get());
    translators.push_back(std::move(own));
    auto qt = std::make_unique<QTranslator>();
    if (qt->load(QStringLiteral("qtbase_") + language,
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(qt.get());
        translators.push_back(std::move(qt));
    }
    return true;
}

QSet<QString> TestTranslations::englishOnly(const QString &language) const
{
    QSet<QString> english;
    for (const Message &message : messagesOf(tsFile(language))) {
        // Sources equal to their translation, such as the program's name, are left out, so they
        // never count as English. Ampersands are stripped to match the form textsOf returns.
        if (message.translation != message.source)
            english.insert(QString(message.source).remove(QLatin1Char('&')));
    }
    return english;
}

void TestTranslations::noEnglishLeft_data()
{
    // Uses the same three languages as everyTextTranslated.
    everyTextTranslated_data();
}

// The window and the messages of a batch with a failed file, in the user's language: none of the
// program's English texts is left, nor Qt's own standard buttons.
void TestTranslations::noEnglishLeft()
{
    QFETCH(QString, language);
    // Set up before useLanguage, so a partly installed language is still removed when the test
    // fails.
    const auto uninstall = qScopeGuard([this] {
        for (const auto &translator : translators)
            QCoreApplication::removeTranslator(translator.get());
        translators.clear();
    });
    QVERIFY(useLanguage(language));
    // These two labels come from Qt's message box, not from the program's .ts files.
    const QSet<QString> english = englishOnly(language)
                                  + QSet<QString>{QStringLiteral("Show Details..."),
                                                  QStringLiteral("Hide Details...")};

    RunFolder folder;
    MainWindow window;
    window.show();
    QStringList seen = textsOf(&window);
    // The table's empty text is not a label, button, header or tooltip, so textsOf would miss it.
    seen << Access::ui(window).tblFiles->emptyText();

    folder.addRows(window, {QStringLiteral("good.avi"), QStringLiteral("bad.avi")});
    DialogWatcher dialogs;
    dialogs.answers << QString();
    // Reads the box's own widgets, buttons included, before closing it.
    dialogs.onDialog = [&](const SeenDialog &) {
        if (QWidget *box = QApplication::activeModalWidget()) {
            seen << textsOf(box);
            box->close();
        }
    };
    testsupport::startRun(window);
    // Waits up to 20 s for exactly one dialog.
    QTRY_COMPARE_WITH_TIMEOUT(dialogs.seen.size(), 1, 20000);
    // The window is read again after the run, for texts that appear only then.
    seen << textsOf(&window);
    for (const SeenDialog &dialog : std::as_const(dialogs.seen))
        seen << dialog.title << dialog.text.split(QLatin1Char('\n'));

    for (const QString &text : std::as_const(seen)) {
        for (const QString &line : text.split(QLatin1Char('\n'))) {
            // A line fails only when, trimmed, it is exactly one of the English sources.
            QVERIFY2(!english.contains(line.trimmed()),
                     qPrintable(QStringLiteral("left in English: %1").arg(line)));
        }
    }
}

QTEST_MAIN(TestTranslations)
#include "tst_translations.moc"
