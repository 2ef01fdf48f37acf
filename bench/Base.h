#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace bench {

// How big the generated database is; scale 1 is production scale.
struct Dimensoes {
    int contribuintes = 200000;
    int linhasPorReferencia = 10000;  // rows in each table of the merge's reference list
    int imoveis = 100000;
    static Dimensoes para(double escala);
};

// Taxpayer codes are nine digits with leading zeros, property codes eight.
std::string codigoContribuinte(int numero);
std::string codigoImovel(int numero);

// Creates the database file and fills it (forced writes off while it loads); returns its rows.
std::uint64_t geraBase(const std::filesystem::path& caminho, const Dimensoes& dimensoes);

}  // namespace bench
