// Every routine of the catalogue gets the report and the slices of rows from the framework: it
// walks exactly the rows a run asks for, and one that cannot resume refuses a later first row.
// (The runs are dry runs on an empty workbook: what the rows do is each routine's own test.)

#include <gtest/gtest.h>

#include "principal/TFPrincipal.h"
#include "support/WorkbookBuilder.h"
#include "support/database/FormFixture.h"

namespace {

using principal::OpcoesExecucao;
using principal::RegistroLinha;

class RotinasDoCatalogo : public testsupport::FormFixture {
  protected:
    // The rows of the report that are workbook rows (a record of empty rows tells of each).
    std::vector<int> linhasRelatadas() const {
        std::vector<int> linhas;
        for (const RegistroLinha& registro : form.UltimoRelatorio().registros)
            if (registro.daPlanilha)
                for (int linha = registro.numero; linha <= std::max(registro.numero, registro.ate); ++linha)
                    linhas.push_back(linha);
        return linhas;
    }
};

TEST_F(RotinasDoCatalogo, EachRoutineWalksTheSliceAskedForAndReportsEveryRowOfIt) {
    const auto vazia = dir / "vazia.xlsx";
    testsupport::writeWorkbook(vazia, {{"ZZ1", "nada"}});
    int verificadas = 0;
    for (const auto& rotina : principal::catalogo()) {
        if (!rotina.disponivel() || rotina.nome.rfind("Teste", 0) == 0) continue;
        SCOPED_TRACE(std::string(rotina.nome));
        ++verificadas;
        if (!rotina.lePlanilha()) {
            form.Executa(rotina);
            for (const RegistroLinha& registro : form.UltimoRelatorio().registros)
                EXPECT_FALSE(registro.daPlanilha);
            OpcoesExecucao daLinha;
            daLinha.deLinha = 2;
            EXPECT_NE(principal::recusaDasLinhas(rotina, daLinha), "");
            continue;
        }
        const int primeira = rotina.linhas.primeira;
        OpcoesExecucao fatia;  // a dry run: any routine may stop early there
        fatia.simulacao = true;
        fatia.ateLinha = primeira + 2;
        form.Executa(rotina, vazia.string(), fatia);
        EXPECT_EQ(linhasRelatadas(), (std::vector<int>{primeira, primeira + 1, primeira + 2}));

        OpcoesExecucao retomada = fatia;
        retomada.deLinha = primeira + 1;
        const std::string recusa = principal::recusaDasLinhas(rotina, retomada);
        const bool recusaRetomar =
            rotina.transacao == principal::Transacao::Propria || !rotina.naoRetomavel.empty();
        EXPECT_EQ(recusa.empty(), !recusaRetomar) << recusa;
        const auto resumo = form.Executa(rotina, vazia.string(), retomada);
        if (recusaRetomar) {
            EXPECT_FALSE(resumo.concluida);
            EXPECT_TRUE(linhasRelatadas().empty());
        } else {
            EXPECT_EQ(linhasRelatadas(), (std::vector<int>{primeira + 1, primeira + 2}));
        }
    }
    EXPECT_GE(verificadas, 1);
}

}  // namespace
