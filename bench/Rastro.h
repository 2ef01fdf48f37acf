#pragma once

#include <cstddef>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "banco/Value.h"

namespace bench {

// The statement stream of a run (texts and bound values), written as the access layer's trace
// sees it and read back by the floor.
class GravadorDeRastro {
  public:
    explicit GravadorDeRastro(const std::string& arquivo);
    void grava(const std::string& sql, const std::vector<banco::Param>& valores, bool abre);

  private:
    std::ofstream saida_;
    std::map<std::string, std::uint32_t> textos_;
};

struct InstrucaoGravada {
    std::shared_ptr<const std::string> texto;
    std::vector<banco::Param> valores;
    bool abre = false;
};

// The first `limite` statements of a trace.
std::vector<InstrucaoGravada> leRastro(const std::string& arquivo, std::size_t limite);

}  // namespace bench
