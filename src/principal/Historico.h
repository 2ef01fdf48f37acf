#pragma once

#include <string_view>

namespace principal {

// The statements of the property change history (Grava_IPHisAlteracao): the key of the row, drawn
// from its generator, and the row itself. A routine that records changes lists them among its own.
inline constexpr std::string_view kChaveDoHistorico =
    "select CAST(gen_id(GEN_IP_HISALTERACOES,1) AS INTEGER) CODIGO from RDB$DATABASE";
inline constexpr std::string_view kIncluiHistorico =
    "insert into IP_HIS_ALTERACOES (COD_IHA, COD_EMP_IHA, COD_IPT_IHA, CAMPO_IHA, VALOR_ANT_IHA, "
    "VALOR_AUT_IHA, LOGIN_ALT_IHA, DTA_ALT_IHA, OBS_IHA) values (?, ?, ?, ?, ?, ?, ?, ?, ?)";

}  // namespace principal
