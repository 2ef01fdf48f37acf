set heading on;
select COD_CNT, NOME_CNT from GR_CONTRIBUINTES order by COD_CNT;
select COD_IPT, COD_CNT_IPT, COD_CNTC_IPT from IP_CAD_IPTU order by COD_IPT;
select COD_DIV, COD_CNT_DIV, COD_CAD_DIV, COD_MOD_DIV from FI_DIVIDA order by COD_DIV;
select COD_MBL, COD_CNT_MBL from LI_MOBIL order by COD_MBL;
