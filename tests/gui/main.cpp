// The widget tests need one application object for the whole run.
#include <gtest/gtest.h>

#include <QStandardPaths>

#include "gui/Aplicacao.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // The form's preferences (the folders its dialogs remember) go to a test location, never to
    // the user's own.
    QStandardPaths::setTestModeEnabled(true);
    gui::Aplicacao aplicacao(argc, argv);
    return RUN_ALL_TESTS();
}
