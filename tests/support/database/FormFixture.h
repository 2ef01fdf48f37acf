#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "principal/TFPrincipal.h"
#include "support/RecordingDisplay.h"
#include "support/TempDir.h"
#include "support/database/TestDatabase.h"

namespace testsupport {

// A form on a fresh test database, with a recording display and a folder for workbooks.
class FormFixture : public ::testing::Test {
  protected:
    FormFixture() : form(display, {db.settings()}) { form.FormCreate(); }

    principal::ResumoExecucao executa(const std::string& rotina, const std::string& nomearq = {},
                                      bool simulacao = false) {
        const auto* encontrada = principal::encontraRotina(rotina);
        if (!encontrada) throw std::runtime_error("no routine " + rotina);
        return form.Executa(*encontrada, nomearq, simulacao);
    }

    void sql(const std::string& text, const std::vector<banco::Param>& params = {}) {
        execute(db, text, params);
    }
    std::vector<std::string> coluna(const std::string& select, const std::vector<banco::Param>& params = {}) {
        return column(db, select, params);
    }

    std::string valor(const std::string& select, const std::vector<banco::Param>& params = {}) {
        const auto values = coluna(select, params);
        return values.empty() ? "<nenhuma linha>" : values.front();
    }

    TestDatabase db;
    TempDir dir;
    RecordingDisplay display;
    principal::TFPrincipal form;
};

}  // namespace testsupport
