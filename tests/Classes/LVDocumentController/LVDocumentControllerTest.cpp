/*
 * Checks the shared document controller's quitting and update choice, the document's refusal to
 * save data, feed parsing and version comparison, list shuffling, and the basic hand-over of file
 * paths between two instance channels. The controller and the updater are process-wide objects
 * whose state passes from test to test, so the quit test closes open documents before and after,
 * and the updater test sets the delegate it relies on. The hand-over goes through HandOver::send,
 * which keeps this thread's event loop running while the sender waits on another thread.
 */
#include "Classes/LVDocumentController/HandOver.h"
#include "LVDocumentController/LVDocumentController.h"
#include "LVDocumentController/LVInstanceChannel.h"
#include "LVDocumentController/ShuffleArray.h"
#include "MyDocument/MyDocument.h"
#include "QuillmereViewController/QuillmereViewController.h"
#include "UI/SoftwareUpdater.h"
#include "support/TestSupport.h"
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>
#include <set>

TEST(LVDocumentController, QuitWithNoDocumentEndsAtOnceAndWithOneClosesItFirst)
{
    LVDocumentController& dc = LVDocumentController::sharedDocumentController();
    dc.closeAllDocuments();
    EXPECT_EQ(dc.applicationShouldTerminate(), LVDocumentController::TerminateNow);
    EXPECT_EQ(LVDocumentController::currentDocumentController(), nullptr);

    dc.openUntitledDocumentAndDisplay(true);
    QuillmereViewController* editor = LVDocumentController::currentDocumentController();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->window()->isVisible());
    // With a document open the request is cancelled, yet it closes the editor's window, as the
    // next check shows.
    EXPECT_EQ(dc.applicationShouldTerminate(), LVDocumentController::TerminateCancel);
    EXPECT_FALSE(editor->window()->isVisible());
    dc.closeAllDocuments();
}

TEST(LVDocumentController, DocumentKeepsNoDataAndPrintsOnlyWithAPicture)
{
    MyDocument doc;
    DocumentError error;
    // Saving is refused with an empty result and a filled-in error, whereas reading accepts
    // anything and takes a null error pointer.
    EXPECT_TRUE(doc.dataOfType("public.jpeg", &error).isEmpty());
    EXPECT_EQ(error.domain, "NSOSStatusErrorDomain");
    EXPECT_EQ(error.code, -4);
    EXPECT_TRUE(doc.readFromData("anything", "public.jpeg", nullptr));
    // Asked at three stages: without an editor, with an empty editor, and with a picture. The last
    // one alone enables the item.
    EXPECT_FALSE(doc.validateUserInterfaceItem());
    doc.makeWindowControllers();
    EXPECT_EQ(doc.quillmereViewController()->undoManager(), doc.undoManager());
    // The render service asks the editor for the document's undo manager and the applied frame.
    PostProcessesManagerDelegate* asked = doc.quillmereViewController();
    EXPECT_EQ(asked->undoManager(), doc.undoManager());
    EXPECT_EQ(asked->currentFrameEffect(), nullptr);
    EXPECT_FALSE(doc.validateUserInterfaceItem());
    // Sixteen bytes make 2 × 2 pixels of four channels.
    doc.quillmereViewController()->openNewImage(Image::fromPixels(std::vector<uint8_t>(16, 255), 2, 2), "Untitled");
    EXPECT_TRUE(doc.validateUserInterfaceItem());
}

TEST(UpdateHook, ChoosesAmongTheFeedItems)
{
    LVDocumentController& dc = LVDocumentController::sharedDocumentController();
    EXPECT_EQ(dc.bestItemFromFeed({}), -1);
    EXPECT_EQ(dc.bestItemFromFeed({QVariantMap{{"version", "2"}}}), 0);
    QVariantList three = {QVariantMap{{"version", "2"}}, QVariantMap{{"version", "3"}}, QVariantMap{{"version", "4"}}};
    std::set<int> seen;
    // The choice among several items is random. If the three are equally likely, one given item is
    // missed 200 times with a chance of (2/3)^200, about 10^-35, so the test does not fail by bad
    // luck.
    for (int i = 0; i < 200; ++i) seen.insert(dc.bestItemFromFeed(three));
    EXPECT_EQ(seen.size(), 3u);
}

TEST(UpdateHook, FeedItemsAndWhatIsOffered)
{
    const QByteArray feed = "<feed><item><title>Lumivane 2.0</title><version>2.0</version>"
                            "<link>https://example.invalid/2.0</link></item>"
                            "<item><version>3.0</version><link>file:///bin/sh</link></item>"
                            "<item><link>https://example.invalid/none</link></item></feed>";
    const QVariantList items = SoftwareUpdater::parseFeed(feed);
    // One of the three items survives: the second is dropped for its file link, the third for
    // having no version.
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].toMap().value("version").toString(), "2.0");
    // Broken XML gives an empty list and not the items read so far.
    EXPECT_TRUE(SoftwareUpdater::parseFeed("<feed><item>").isEmpty());

    SoftwareUpdater& updater = SoftwareUpdater::sharedUpdater();
    // A fixed choice replaces the random one; -1 stands for no choice.
    updater.setDelegate([](const QVariantList& list) { return list.isEmpty() ? -1 : 0; });
    EXPECT_FALSE(updater.itemToOffer(items, "1.9.3").isEmpty());
    EXPECT_TRUE(updater.itemToOffer(items, "2.0").isEmpty());
    // Parts are compared as numbers: 10 is above 2, so 2.0 is not offered to 10.1, though as text
    // "10.1" would sort first.
    EXPECT_TRUE(updater.itemToOffer(items, "10.1").isEmpty());
    EXPECT_TRUE(updater.itemToOffer({}, "1.0").isEmpty());
    EXPECT_GT(SoftwareUpdater::compareVersions("1.10", "1.9"), 0);
}

TEST(Shuffle, KeepsTheElements)
{
    QList<int> empty;
    shuffleList(empty);
    EXPECT_TRUE(empty.isEmpty());
    QList<int> one = {7};
    shuffleList(one);
    EXPECT_EQ(one, QList<int>{7});
    QList<int> many = {1, 2, 3, 4, 5, 6};
    shuffleList(many);
    // The shuffled order is unpredictable, so sorting makes the comparison about lost or doubled
    // elements.
    std::sort(many.begin(), many.end());
    EXPECT_EQ(many, (QList<int>{1, 2, 3, 4, 5, 6}));
}

TEST(InstanceChannel, HandsFilesToTheRunningEditor)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("a.png");
    // Paths that do not exist are dropped on arrival, so the file has to be there; the temporary
    // QFile closes it at once.
    QFile(file).open(QIODevice::WriteOnly);
    // A fresh name for each run keeps the test from reaching a running editor or another test
    // process.
    const QString name = "lumivane-test-" + QUuid::createUuid().toString(QUuid::Id128);
    LVInstanceChannel second(name);
    // Nobody is listening yet, so sending fails, which is how a first editor learns that it is
    // alone.
    EXPECT_FALSE(second.sendToRunningInstance({file}, 200));

    LVInstanceChannel running(name);
    QStringList received;
    int calls = 0;
    ASSERT_TRUE(running.listen([&](const QStringList& files) {
        received = files;
        ++calls;
    }));
    // The missing file is left out of what the handler gets, but the hand-over as a whole still
    // counts as delivered.
    EXPECT_TRUE(HandOver::send(second, {file, dir.filePath("missing.png")}, 3000));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(received, QStringList{QDir::cleanPath(file)});
    // Relative paths and names of nothing are dropped.
    EXPECT_TRUE(LVInstanceChannel::filesFromMessage("relative.png\n/does/not/exist\n").isEmpty());
}
