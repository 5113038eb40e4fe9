/*
 * Drives the sharing window the way a user would, by its service buttons, size list and Upload
 * button, and checks which panel and controls show afterwards. The controller sits in a real,
 * shown parent widget and holds a 1601 x 1000 picture. Opening a service replaces the panel before
 * it, and the state of Upload follows the open panel. Upload progress is tested by calling the
 * controller's delegate methods directly, so no picture is sent.
 */
#include "ProgressWindow/ProgressViewController.h"
#include "Sharing/QDFacebookViewController.h"
#include "Sharing/QDFlickrViewController.h"
#include "Sharing/QDMailViewController.h"
#include "Sharing/QDTumblrViewController.h"
#include "Sharing/QDTwitterViewController.h"
#include "Sharing/SharingWindowController.h"
#include "SharingFixture.h"
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {
// Adds a host window and a controller ready for use to the shared fixture. Each test gets a new
// pair, so a panel or size chosen in one test does not reach the next.
struct SharingWindowControllerTest : SharingFixture {
    QWidget window;
    std::unique_ptr<SharingWindowController> sharing;
    void SetUp() override
    {
        // This has to come first: it creates the server whose address pointAtServer reads.
        SharingFixture::SetUp();
        // No service answers here: the panels' logins stay where they start.
        pointAtServer({SharingSettings::kTumblrWebBaseURL, SharingSettings::kFlickrWebBaseURL, SharingSettings::kFacebookGraphBaseURL});
        window.resize(900, 900);
        sharing = std::make_unique<SharingWindowController>();
        sharing->setHostView(&window);
        sharing->setSharingImage(solidPicture(1601, 1000));
        // The view is made a child before the window is shown. Qt does not show a child by itself
        // when it is added to a window already on screen.
        sharing->view()->setParent(&window);
        // In Qt isVisible() is true only while the parents are shown too, so the visibility checks
        // in the tests depend on this call.
        window.show();
    }
    void TearDown() override
    {
        // The controller goes while the server, the document provider and the browser recorder are
        // still in place, since the base teardown removes all three.
        sharing.reset();
        SharingFixture::TearDown();
    }
};
}

// Follows one choice from the list to the picture handed out for sharing, then checks that a
// second controller starts again at full size.
TEST_F(SharingWindowControllerTest, SizeChoiceScalesThePictureAndResetsAtTheNextOpening)
{
    EXPECT_EQ(sharing->possibleResolutions().size(), 6u);
    EXPECT_EQ(sharing->resolutionComboBox()->text(), "    1601 x 1000");
    EXPECT_EQ(sharing->imageForSharing()->pixelWidth(), 1601);

    // Upload needs an open panel that is ready to send. Twitter with a typed password provides
    // that, so the disabled state checked below can only come from the open list.
    sharing->buttonTwitterClick();
    sharing->twitterViewController()->passwordTextField()->replaceRange(0, 0, "pw");
    EXPECT_TRUE(sharing->buttonUpload()->isEnabled());
    sharing->buttonResolutionClick();
    ASSERT_TRUE(sharing->resolutionList()->isOpen());
    EXPECT_FALSE(sharing->buttonUpload()->isEnabled()) << "no upload while the size is being chosen";
    QDPopoverView* list = sharing->resolutionList()->popoverView();
    EXPECT_EQ(list->rowCount(), 6);
    // Row 0 is the full size, followed by 1600, 1280 and 1024, which puts 1024 x 639 in row 3.
    // Trimming removes padding such as the four spaces seen in the combo box text.
    EXPECT_EQ(list->cellAtRow(3)->titleField()->text().trimmed(), "1024 x 639");
    // The selection is reported straight to the list's delegate method, as if row 3 had been
    // clicked. It closes the list, which is what enables Upload again.
    sharing->resolutionList()->qdPopoverViewDidSelectCellAtIndex(list, 3);
    EXPECT_FALSE(sharing->resolutionList()->isOpen());
    EXPECT_TRUE(sharing->buttonUpload()->isEnabled());
    EXPECT_EQ(sharing->resolutionComboBox()->text(), "    1024 x 639");
    const ImagePtr scaled = sharing->imageForSharing();
    EXPECT_EQ(scaled->pixelWidth(), 1024);
    EXPECT_EQ(scaled->pixelHeight(), 639);
    EXPECT_EQ(sharing->imageForTwitPicUpload()->pixelWidth(), 1024);

    // The first controller still exists with 1024 chosen, so full size here shows that the choice
    // is not carried over. Its key is also gone from the defaults once the new view has been
    // built.
    SharingWindowController reopened;
    reopened.setSharingImage(solidPicture(1601, 1000));
    reopened.view();
    EXPECT_EQ(reopened.imageForSharing()->pixelWidth(), 1601);
    EXPECT_FALSE(UserDefaults::standard().hasKey(kResolutionsPopoverSelectedCellKey));
}

TEST_F(SharingWindowControllerTest, ServiceButtonsOpenOnePanelAtATime)
{
    EXPECT_TRUE(sharing->infoTextField()->isVisible());
    EXPECT_FALSE(sharing->buttonUpload()->isVisible());
    EXPECT_FALSE(sharing->buttonBack()->isVisible());

    sharing->buttonMail()->click();
    ASSERT_TRUE(sharing->mailViewController());
    EXPECT_EQ(sharing->currentViewController(), sharing->mailViewController());
    EXPECT_EQ(sharing->buttonImageName(sharing->buttonMail()), "email_on");
    EXPECT_FALSE(sharing->buttonUpload()->isVisible());
    EXPECT_TRUE(sharing->mailViewController()->view()->isVisible());
    EXPECT_FALSE(sharing->infoTextField()->isVisible());
    // The pointer is kept so that a second click can be told apart from closing the panel and
    // building a new one.
    QDMailViewController* mail = sharing->mailViewController();
    sharing->buttonMail()->click();
    EXPECT_EQ(sharing->mailViewController(), mail) << "the open panel's button changes nothing";

    sharing->buttonTwitter()->click();
    // The accessor of a closed panel returns null, which is how the tests see that only one is
    // open.
    EXPECT_FALSE(sharing->mailViewController());
    ASSERT_TRUE(sharing->twitterViewController());
    EXPECT_EQ(sharing->buttonImageName(sharing->buttonMail()), "email_off");
    EXPECT_EQ(sharing->buttonImageName(sharing->buttonTwitter()), "twitter_on");
    // Twitter: Upload shown, enabled once a password is typed.
    EXPECT_TRUE(sharing->buttonUpload()->isVisible());
    EXPECT_FALSE(sharing->buttonUpload()->isEnabled());
    sharing->twitterViewController()->passwordTextField()->replaceRange(0, 0, "pw");
    EXPECT_TRUE(sharing->buttonUpload()->isEnabled());
    EXPECT_FALSE(sharing->buttonLogOut()->isVisible());

    // Facebook and Flickr offer Upload only when logged in; Tumblr only with a blog.
    sharing->buttonFacebook()->click();
    ASSERT_TRUE(sharing->facebookViewController());
    EXPECT_FALSE(sharing->buttonUpload()->isVisible());
    EXPECT_FALSE(sharing->buttonLogOut()->isVisible());
    sharing->buttonTumblr()->click();
    ASSERT_TRUE(sharing->tumblrViewController());
    // Without a blog Tumblr shows Upload greyed out, while Facebook and Flickr hide the button
    // until there is a login.
    EXPECT_TRUE(sharing->buttonUpload()->isVisible());
    EXPECT_FALSE(sharing->buttonUpload()->isEnabled());
    sharing->buttonFlickr()->click();
    ASSERT_TRUE(sharing->flickrViewController());
    EXPECT_FALSE(sharing->buttonUpload()->isVisible());

    sharing->buttonBack()->click();
    EXPECT_EQ(sharing->currentViewController(), nullptr);
    EXPECT_TRUE(sharing->infoTextField()->isVisible());
    EXPECT_EQ(sharing->buttonImageName(sharing->buttonFlickr()), "flickr_off");
    TestSupport::drainEvents();
}

TEST_F(SharingWindowControllerTest, WithoutNetworkTheServicesSayWhyAndMailStillOpens)
{
    sharing->buttonMail()->click();
    // SetUp turned this override on. Turning it off after mail is open lets the next button meet
    // an unreachable network with a panel already in place.
    UserDefaults::standard().setObject(false, kForceNetworkReachableKey);
    sharing->buttonTwitter()->click();
    // The count is asserted because the next line reads alerts[0].
    ASSERT_EQ(document.alerts.size(), 1);
    EXPECT_EQ(document.alerts[0], ServiceUtils::loadStringsTable().value("kStringNoInternetConnectionAlertText").toString());
    EXPECT_TRUE(sharing->mailViewController()) << "the open panel stays";
    EXPECT_FALSE(sharing->twitterViewController());
}

TEST_F(SharingWindowControllerTest, UploadProgressShowsAndCancelReachesThePanel)
{
    sharing->buttonTwitter()->click();
    QDTwitterViewController* twitter = sharing->twitterViewController();
    // Stands in for the panel's own report that an upload has begun; the controller answers it by
    // creating the progress dialog.
    sharing->qdStartUpladingTwitterViewController(twitter);
    ASSERT_TRUE(sharing->uploadProgressViewController());
    EXPECT_EQ(sharing->uploadProgressViewController()->title(),
              ServiceUtils::loadStringsTable().value("kStringTwitterImageUploadProgressTitle").toString());
    EXPECT_TRUE(sharing->uploadProgressDialog()->isShown());
    EXPECT_FALSE(sharing->buttonUpload()->isEnabled());
    sharing->qdUpladingTwitterViewController(twitter, 40);
    sharing->qdFinishUpladingTwitterViewController(twitter);
    EXPECT_FALSE(sharing->uploadProgressViewController()) << "the finish report closes the progress dialog";

    // A second start after a finish must build a new progress dialog, as the first one was
    // dropped.
    sharing->qdStartUpladingTwitterViewController(twitter);
    sharing->uploadProgressViewController()->cancelButtonClick();
    EXPECT_FALSE(sharing->uploadProgressViewController());
    // Cancelling ends the upload but leaves the panel open, so the user can try again.
    EXPECT_EQ(sharing->currentViewController(), twitter);
    TestSupport::drainEvents();
}
