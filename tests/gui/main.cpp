// The widget tests need one application object for the whole run.
#include <gtest/gtest.h>

#include "gui/Aplicacao.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    gui::Aplicacao aplicacao(argc, argv);
    return RUN_ALL_TESTS();
}
