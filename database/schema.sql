-- Test and demo schema of the tax product database, as far as the conversion routines use it.
--
-- SQL dialect 3. The default character set WIN1252 is given when the database is created.
-- The script holds only tables, keys, indexes and generators. The loader commits.
-- Every table has only the columns the routines read or write. There are no foreign keys: the
-- constraints of the product are not part of this schema. Every column outside a key is nullable.
--
-- Type conventions:
--   company columns            INTEGER (the routines always use company 1)
--   property codes             VARCHAR(20)  (up to 13 characters, dotted "0000.0000.123")
--   taxpayer / register codes  VARCHAR(20)  (9 characters with leading zeros)
--   characteristic, descriptor and zone codes  VARCHAR(10)  (4 and 5 characters)
--   audit logins               VARCHAR(30)  (routine markers such as "RECADASTRA")
--   areas                      NUMERIC(18,6) so that a measure stored as written keeps five decimals
--   amounts, quantities, index and asset values  NUMERIC(18,4)
--   one-letter flags           CHAR(1)
--   observations               BLOB SUB_TYPE TEXT (they grow by appending)


-- ===================================================================================================
-- GR_ general register
-- ===================================================================================================

-- Taxpayers: merged, checked and completed by document, looked up by name.
CREATE TABLE GR_CONTRIBUINTES (
    COD_EMP_CNT     INTEGER NOT NULL,
    COD_CNT         VARCHAR(20) NOT NULL,
    NOME_CNT        VARCHAR(100),
    CNPJ_CNT        VARCHAR(20),
    LOGIN_ALT_CNT   VARCHAR(30),
    CONSTRAINT PK_GR_CONTRIBUINTES PRIMARY KEY (COD_EMP_CNT, COD_CNT)
);
CREATE INDEX IX_CNT_NOME ON GR_CONTRIBUINTES (COD_EMP_CNT, NOME_CNT);

-- Companies of the installation, with the taxpayer that stands for the town hall.
CREATE TABLE GR_CAD_EMPRESA (
    COD_EMP         INTEGER NOT NULL,
    CODCNTPREF_EMP  VARCHAR(20),
    CONSTRAINT PK_GR_CAD_EMPRESA PRIMARY KEY (COD_EMP)
);
CREATE INDEX IX_EMP_CODCNTPREF ON GR_CAD_EMPRESA (COD_EMP, CODCNTPREF_EMP);

-- Revenue register, joined by the debt difference check.
CREATE TABLE GR_RECEITA (
    COD_EMP_REC     INTEGER NOT NULL,
    COD_REC         INTEGER NOT NULL,
    CONSTRAINT PK_GR_RECEITA PRIMARY KEY (COD_EMP_REC, COD_REC)
);

-- Monthly values of the monetary correction indexes. One value per index and month: a month
-- imported twice is refused by the key, and the import drops the refused row.
CREATE TABLE GR_INDICEDESDO (
    COD_EMP_IDO     INTEGER NOT NULL,
    COD_IND_IDO     INTEGER NOT NULL,
    DATA_IDO        DATE NOT NULL,
    VRINDICE_IDO    NUMERIC(18,4),
    CONSTRAINT PK_GR_INDICEDESDO PRIMARY KEY (COD_EMP_IDO, COD_IND_IDO, DATA_IDO)
);

-- Licences of a taxpayer.
CREATE TABLE GR_ALVARAS (
    COD_EMP_ALV     INTEGER,
    COD_CNT_ALV     VARCHAR(20)
);
CREATE INDEX IX_ALV_COD_CNT ON GR_ALVARAS (COD_EMP_ALV, COD_CNT_ALV);

-- Change history of taxpayers.
CREATE TABLE GR_HIS_ALTERACOES_CNT (
    COD_EMP_GHA     INTEGER,
    COD_CNT_GHA     VARCHAR(20)
);
CREATE INDEX IX_GHA_COD_CNT ON GR_HIS_ALTERACOES_CNT (COD_EMP_GHA, COD_CNT_GHA);

-- Files attached to a taxpayer.
CREATE TABLE GR_ANEXOS (
    COD_EMP_ANG     INTEGER,
    COD_CNT_ANG     VARCHAR(20)
);
CREATE INDEX IX_ANG_COD_CNT ON GR_ANEXOS (COD_EMP_ANG, COD_CNT_ANG);

-- Activities of a taxpayer.
CREATE TABLE GR_CADATIV (
    COD_EMP_CAC     INTEGER,
    COD_CNT_CAC     VARCHAR(20)
);
CREATE INDEX IX_CAC_COD_CNT ON GR_CADATIV (COD_EMP_CAC, COD_CNT_CAC);

-- Economic-activity codes of a taxpayer.
CREATE TABLE GR_CADCNAE (
    COD_EMP_CNE     INTEGER,
    COD_CNT_CNE     VARCHAR(20)
);
CREATE INDEX IX_CNE_COD_CNT ON GR_CADCNAE (COD_EMP_CNE, COD_CNT_CNE);

-- Partners of a taxpayer (the partner and the company).
CREATE TABLE GR_CONTRIBSOC (
    COD_EMP_CNS     INTEGER,
    COD_CNTS_CNS    VARCHAR(20),
    COD_CNT_CNS     VARCHAR(20)
);
CREATE INDEX IX_CNS_COD_CNTS ON GR_CONTRIBSOC (COD_EMP_CNS, COD_CNTS_CNS);
CREATE INDEX IX_CNS_COD_CNT ON GR_CONTRIBSOC (COD_EMP_CNS, COD_CNT_CNS);

-- Blocked taxpayers.
CREATE TABLE GR_BLOQCNT (
    COD_EMP_BLQ     INTEGER,
    COD_CNT_BLQ     VARCHAR(20)
);
CREATE INDEX IX_BLQ_COD_CNT ON GR_BLOQCNT (COD_EMP_BLQ, COD_CNT_BLQ);

-- Documents issued to a taxpayer.
CREATE TABLE GR_DOCUMENTOS (
    COD_EMP_DOC     INTEGER,
    COD_CNT_DOC     VARCHAR(20)
);
CREATE INDEX IX_DOC_COD_CNT ON GR_DOCUMENTOS (COD_EMP_DOC, COD_CNT_DOC);

-- Delivery agents.
CREATE TABLE GR_ENTREGADOR (
    COD_EMP_ETR     INTEGER,
    COD_CNT_ETR     VARCHAR(20)
);
CREATE INDEX IX_ETR_COD_CNT ON GR_ENTREGADOR (COD_EMP_ETR, COD_CNT_ETR);

-- Owners of building works.
CREATE TABLE GR_OBRAS_PROP (
    COD_EMP_OPP     INTEGER,
    COD_CNT_OPP     VARCHAR(20)
);
CREATE INDEX IX_OPP_COD_CNT ON GR_OBRAS_PROP (COD_EMP_OPP, COD_CNT_OPP);

-- Professionals responsible for building works.
CREATE TABLE GR_RESPONSAVELOBRA (
    COD_EMP_ROB     INTEGER,
    COD_CNT_ROB     VARCHAR(20)
);
CREATE INDEX IX_ROB_COD_CNT ON GR_RESPONSAVELOBRA (COD_EMP_ROB, COD_CNT_ROB);

-- Web users linked to a taxpayer.
CREATE TABLE GR_USUARIOYRAWEB (
    COD_EMP_USW     INTEGER,
    COD_CNT_USW     VARCHAR(20)
);
CREATE INDEX IX_USW_COD_CNT ON GR_USUARIOYRAWEB (COD_EMP_USW, COD_CNT_USW);

-- Requests to update the data of a taxpayer.
CREATE TABLE GR_ATUALIZA_CONTRIBUINTE (
    COD_EMP_ACN     INTEGER,
    COD_CNT_ACN     VARCHAR(20)
);
CREATE INDEX IX_ACN_COD_CNT ON GR_ATUALIZA_CONTRIBUINTE (COD_EMP_ACN, COD_CNT_ACN);


-- ===================================================================================================
-- IP_ urban property
-- ===================================================================================================

-- Properties. COD_LOG_IPT and COD_BAI_IPT are compared with numbers. QUADRA_IPT is a text that the
-- zone reassignment left-pads to 5 characters.
CREATE TABLE IP_CAD_IPTU (
    COD_EMP_IPT          INTEGER NOT NULL,
    COD_IPT              VARCHAR(20) NOT NULL,
    MATRIC_IPT           VARCHAR(30),
    TOTAREAS_EDIF_IPT    NUMERIC(18,6),
    COD_STR_IPT          VARCHAR(10),
    COD_LOG_IPT          INTEGER,
    COD_BAI_IPT          INTEGER,
    QUADRA_IPT           VARCHAR(10),
    COD_CNT_IPT          VARCHAR(20),
    COD_CNTC_IPT         VARCHAR(20),
    COD_IMOBILIARIA_IPT  VARCHAR(20),
    LOGIN_ALT_IPT        VARCHAR(30),
    CONSTRAINT PK_IP_CAD_IPTU PRIMARY KEY (COD_EMP_IPT, COD_IPT)
);
CREATE INDEX IX_IPT_MATRIC ON IP_CAD_IPTU (MATRIC_IPT);
CREATE INDEX IX_IPT_COD_LOG ON IP_CAD_IPTU (COD_EMP_IPT, COD_LOG_IPT);
CREATE INDEX IX_IPT_COD_CNT ON IP_CAD_IPTU (COD_EMP_IPT, COD_CNT_IPT);
CREATE INDEX IX_IPT_COD_CNTC ON IP_CAD_IPTU (COD_EMP_IPT, COD_CNTC_IPT);
CREATE INDEX IX_IPT_COD_IMOBILIARIA ON IP_CAD_IPTU (COD_EMP_IPT, COD_IMOBILIARIA_IPT);

-- Areas of a property: built areas (TP_ARE "E") and land areas (TP_ARE "T").
CREATE TABLE IP_CAD_AREAS (
    COD_ARE          INTEGER NOT NULL,
    COD_EMP_ARE      INTEGER,
    TP_ARE           CHAR(1),
    COD_IPT_ARE      VARCHAR(20),
    COD_ZNA_ARE      VARCHAR(10),
    TP_ZNA_ARE       VARCHAR(30),
    DESCRI_ARE       VARCHAR(100),
    DTA_CONSTRU_ARE  DATE,
    MEDIDA_ARE       NUMERIC(18,6),
    AUTAREAE_ARE     NUMERIC(18,6),
    NAUTAREAE_ARE    NUMERIC(18,6),
    ARETER_ARE       NUMERIC(18,6),
    LOGIN_INC_ARE    VARCHAR(30),
    DTA_INC_ARE      DATE,
    LOGIN_ALT_ARE    VARCHAR(30),
    CONSTRAINT PK_IP_CAD_AREAS PRIMARY KEY (COD_ARE)
);
CREATE INDEX IX_ARE_IPT_TP ON IP_CAD_AREAS (COD_EMP_ARE, COD_IPT_ARE, TP_ARE);

-- Land base codes of the areas (a table of its own, named in the singular). It has no natural key:
-- the base code is set on every land-area row of a property.
CREATE TABLE IP_CAD_AREA (
    COD_EMP_ARE      INTEGER,
    TP_ARE           CHAR(1),
    COD_IPT_ARE      VARCHAR(20),
    BASE             VARCHAR(1)
);
CREATE INDEX IX_AREA_IPT_TP ON IP_CAD_AREA (COD_EMP_ARE, COD_IPT_ARE, TP_ARE);

-- Characteristics of an area: characteristic code, chosen descriptor and quantity.
CREATE TABLE IP_REL_AREAS (
    COD_REL          INTEGER NOT NULL,
    COD_EMP_REL      INTEGER,
    COD_ARE_REL      INTEGER,
    TP_ARE_REL       CHAR(1),
    COD_IPT_REL      VARCHAR(20),
    COD_CRT_REL      VARCHAR(10),
    COD_DCR_REL      VARCHAR(10),
    QTD_REL          NUMERIC(18,4),
    LOGIN_INC_REL    VARCHAR(30),
    CONSTRAINT PK_IP_REL_AREAS PRIMARY KEY (COD_REL)
);
CREATE INDEX IX_REL_ARE ON IP_REL_AREAS (COD_EMP_REL, COD_ARE_REL);
CREATE INDEX IX_REL_IPT ON IP_REL_AREAS (COD_EMP_REL, COD_IPT_REL);
CREATE INDEX IX_REL_CRT ON IP_REL_AREAS (COD_EMP_REL, COD_CRT_REL);

-- Change history of properties, one row per changed field. Values are cut to 100 characters.
CREATE TABLE IP_HIS_ALTERACOES (
    COD_IHA          INTEGER NOT NULL,
    COD_EMP_IHA      INTEGER,
    COD_IPT_IHA      VARCHAR(20),
    CAMPO_IHA        VARCHAR(100),
    VALOR_ANT_IHA    VARCHAR(100),
    VALOR_AUT_IHA    VARCHAR(100),
    LOGIN_ALT_IHA    VARCHAR(30),
    DTA_ALT_IHA      TIMESTAMP,
    OBS_IHA          BLOB SUB_TYPE TEXT,
    CONSTRAINT PK_IP_HIS_ALTERACOES PRIMARY KEY (COD_IHA)
);
CREATE INDEX IX_IHA_IPT ON IP_HIS_ALTERACOES (COD_EMP_IHA, COD_IPT_IHA);

-- Street sections and their values per year and definition. The routines find a section by year,
-- sector, block, street and section code, one of them also by definition ("ITBI"). Which definition
-- a building factor belongs to is not settled, so the table has an index and no key.
CREATE TABLE IP_SECAO (
    COD_EMP_SCO             INTEGER,
    ANO_STR_SCO             INTEGER,
    SETOR_SCO               VARCHAR(10),
    QUADRA_SCO              VARCHAR(10),
    COD_LOG_SCO             INTEGER,
    CODD_SCO                VARCHAR(10),
    TPDEFINICAO_SCO         VARCHAR(20),
    -- The factor is bound with the digits the cell gives: room for six decimals.
    FATVALORIZACAOEDIF_SCO  NUMERIC(18,6),
    VALOR_SCO               NUMERIC(18,4),
    LOGIN_INC_SCO           VARCHAR(30)
);
CREATE INDEX IX_SCO_SECAO ON IP_SECAO (COD_EMP_SCO, COD_LOG_SCO, SETOR_SCO, QUADRA_SCO, CODD_SCO);

-- Real-estate agencies.
CREATE TABLE IP_CAD_IMOBILIARIAS (
    COD_EMP_IMB     INTEGER,
    COD_CNT_IMB     VARCHAR(20)
);
CREATE INDEX IX_IMB_COD_CNT ON IP_CAD_IMOBILIARIAS (COD_EMP_IMB, COD_CNT_IMB);

-- Co-owners of a property.
CREATE TABLE IP_CAD_SOCIOS (
    COD_EMP_SOC     INTEGER,
    COD_CNT_SOC     VARCHAR(20)
);
CREATE INDEX IX_IP_SOC_COD_CNT ON IP_CAD_SOCIOS (COD_EMP_SOC, COD_CNT_SOC);

-- History of property transfers.
CREATE TABLE IP_HIS_TRANSPROP (
    COD_EMP_HTP     INTEGER,
    COD_CNT_HTP     VARCHAR(20)
);
CREATE INDEX IX_HTP_COD_CNT ON IP_HIS_TRANSPROP (COD_EMP_HTP, COD_CNT_HTP);

-- Property transfers (new and former owner).
CREATE TABLE IP_TRANSPROP (
    COD_EMP_ITP     INTEGER,
    COD_CNTN_ITP    VARCHAR(20),
    COD_CNTV_ITP    VARCHAR(20)
);
CREATE INDEX IX_ITP_COD_CNTN ON IP_TRANSPROP (COD_EMP_ITP, COD_CNTN_ITP);
CREATE INDEX IX_ITP_COD_CNTV ON IP_TRANSPROP (COD_EMP_ITP, COD_CNTV_ITP);


-- ===================================================================================================
-- FI_ debts and judicial collection
-- ===================================================================================================
-- Debt, installment, certificate and process codes are INTEGER, like the keys of the product. The
-- routines bind them as texts read from a cell or a result, which the database converts.

-- Debts. COD_MOD_DIV is the module of the debt (compared with 1 and 5). COD_CAD_DIV is the register
-- entry of that module the debt belongs to: a taxpayer code in module 5.
CREATE TABLE FI_DIVIDA (
    COD_EMP_DIV     INTEGER NOT NULL,
    COD_DIV         INTEGER NOT NULL,
    COD_MOD_DIV     INTEGER,
    COD_CAD_DIV     VARCHAR(20),
    COD_CNT_DIV     VARCHAR(20),
    CODC_CNT_DIV    VARCHAR(20),
    LOGIN_ALT_DIV   VARCHAR(30),
    CONSTRAINT PK_FI_DIVIDA PRIMARY KEY (COD_EMP_DIV, COD_DIV)
);
CREATE INDEX IX_DIV_CODC_CNT ON FI_DIVIDA (COD_EMP_DIV, CODC_CNT_DIV);
CREATE INDEX IX_DIV_COD_CNT ON FI_DIVIDA (COD_EMP_DIV, COD_CNT_DIV);
CREATE INDEX IX_DIV_COD_CAD ON FI_DIVIDA (COD_EMP_DIV, COD_CAD_DIV);

-- Installments of a debt. Situations are numbers. The executed and grouped flags are "S"/"N".
-- DATAVENCI (due date) carries no tag: it is the fallback of the generation date.
CREATE TABLE FI_PARCELA (
    COD_EMP_PAR      INTEGER NOT NULL,
    COD_DIV_PAR      INTEGER NOT NULL,
    PARCELA_PAR      INTEGER NOT NULL,
    TP_PAR           INTEGER NOT NULL,
    NGUIA_PAR        INTEGER,
    PARCE_PAR        CHAR(1),
    SITUACAO_PAR     INTEGER,
    EXECUTADA_PAR    CHAR(1),
    DATAPARCE_PAR    DATE,
    DATAMOVIM_PAR    DATE,
    DATACANCELA_PAR  DATE,
    DATAGERACAO_PAR  DATE,
    DATAINSCRI_PAR   DATE,
    DATAVENCI        DATE,
    LOGIN_ALT_PAR    VARCHAR(30),
    CONSTRAINT PK_FI_PARCELA PRIMARY KEY (COD_EMP_PAR, COD_DIV_PAR, PARCELA_PAR, TP_PAR)
);
CREATE INDEX IX_PAR_NGUIA ON FI_PARCELA (COD_EMP_PAR, NGUIA_PAR);

-- Revenues of an installment (several per installment, one per revenue and origin).
CREATE TABLE FI_RECEITAS (
    COD_EMP_FRC      INTEGER,
    COD_DIV_FRC      INTEGER,
    PARCELA_PAR_FRC  INTEGER,
    TP_PAR_FRC       INTEGER,
    COD_REC_FRC      INTEGER,
    CODORIGEM_FRC    INTEGER,
    CODULTORI_FRC    INTEGER,
    SITUACAO_FRC     INTEGER,
    LVALOR_FRC       NUMERIC(18,4),
    LISENTO_FRC      NUMERIC(18,4),
    LOGIN_ALT_FRC    VARCHAR(30)
);
CREATE INDEX IX_FRC_PARCELA ON FI_RECEITAS (COD_EMP_FRC, COD_DIV_FRC, PARCELA_PAR_FRC, TP_PAR_FRC);
CREATE INDEX IX_FRC_ORIGEM ON FI_RECEITAS (COD_EMP_FRC, CODORIGEM_FRC);

-- Items of an installment.
CREATE TABLE FI_ITENS (
    COD_EMP_ITS      INTEGER,
    COD_DIV_ITS      INTEGER,
    PARCELA_ITS      INTEGER,
    TP_ITS           INTEGER,
    SITUACAO_ITS     INTEGER,
    LOGIN_ALT_ITS    VARCHAR(30)
);
CREATE INDEX IX_ITS_PARCELA ON FI_ITENS (COD_EMP_ITS, COD_DIV_ITS, PARCELA_ITS, TP_ITS);

-- Revenues of the items of an installment.
CREATE TABLE FI_ITENSRECEITAS (
    COD_EMP_IRE      INTEGER,
    COD_DIV_IRE      INTEGER,
    PARCELA_PAR_IRE  INTEGER,
    TP_PAR_IRE       INTEGER,
    SITUACAO_IRE     INTEGER,
    LOGIN_ALT_IRE    VARCHAR(30)
);
CREATE INDEX IX_IRE_PARCELA ON FI_ITENSRECEITAS (COD_EMP_IRE, COD_DIV_IRE, PARCELA_PAR_IRE, TP_PAR_IRE);

-- Situations of judicial processes. The action "EXTINTO" returns installments from execution.
CREATE TABLE FI_DVAT_SITUACAO (
    COD_EMP_FDS     INTEGER NOT NULL,
    COD_FDS         INTEGER NOT NULL,
    DESCR_FDS       VARCHAR(100),
    ACAO_FDS        VARCHAR(30),
    CONSTRAINT PK_FI_DVAT_SITUACAO PRIMARY KEY (COD_EMP_FDS, COD_FDS)
);

-- Judicial collection processes. Process code, year, forum year and situation are INTEGER: the
-- routine binds the texts of the workbook, and an empty text is no number (the routine settles
-- what it binds then). The forum process number keeps its leading zeros, so it is a text.
CREATE TABLE FI_DVAT_PROCESSO (
    COD_EMP_FDT        INTEGER NOT NULL,
    COD_PRO_FDT        INTEGER NOT NULL,
    ANO_PRO_FDT        INTEGER NOT NULL,
    COD_CNT_FDT        VARCHAR(20),
    COD_CNTP_FDT       VARCHAR(20),
    NPROCESSOCNJ_FDT   VARCHAR(40),
    NRO_PRO_FORUM_FDT  VARCHAR(20),
    ANO_PRO_FORUM_FDT  INTEGER,
    COD_SITU_FDT       INTEGER,
    OBS_PROC_FDT       BLOB SUB_TYPE TEXT,
    CONSTRAINT PK_FI_DVAT_PROCESSO PRIMARY KEY (COD_EMP_FDT, COD_PRO_FDT, ANO_PRO_FDT)
);
CREATE INDEX IX_FDT_NPROCESSOCNJ ON FI_DVAT_PROCESSO (NPROCESSOCNJ_FDT);
CREATE INDEX IX_FDT_COD_CNT ON FI_DVAT_PROCESSO (COD_EMP_FDT, COD_CNT_FDT);
CREATE INDEX IX_FDT_COD_CNTP ON FI_DVAT_PROCESSO (COD_EMP_FDT, COD_CNTP_FDT);

-- Alteration history of judicial processes, one row per field set. Process code and year have the
-- types of the process key.
CREATE TABLE FI_DVAT_PROCESSO_ALTERACOES (
    COD_FHA          INTEGER NOT NULL,
    COD_EMP_FHA      INTEGER,
    COD_PRO_FHA      INTEGER,
    ANO_PRO_FHA      INTEGER,
    CAMPO_FHA        VARCHAR(100),
    VALOR_ANT_FHA    VARCHAR(100),
    VALOR_AUT_FHA    VARCHAR(100),
    LOGIN_ALT_FHA    VARCHAR(30),
    DTA_ALT_FHA      TIMESTAMP,
    OBS_FHA          BLOB SUB_TYPE TEXT,
    CONSTRAINT PK_FI_DVAT_PROCESSO_ALTERACOES PRIMARY KEY (COD_FHA)
);
CREATE INDEX IX_FHA_PROCESSO ON FI_DVAT_PROCESSO_ALTERACOES (COD_EMP_FHA, COD_PRO_FHA, ANO_PRO_FHA);

-- Debt certificates.
CREATE TABLE FI_DVAT_CERTIDAO (
    COD_EMP_FDC     INTEGER NOT NULL,
    COD_FDC         INTEGER NOT NULL,
    ANO_FDC         INTEGER NOT NULL,
    SEQ_FDC         INTEGER NOT NULL,
    COD_CNT_FDC     VARCHAR(20),
    CONSTRAINT PK_FI_DVAT_CERTIDAO PRIMARY KEY (COD_EMP_FDC, COD_FDC, ANO_FDC, SEQ_FDC)
);
CREATE INDEX IX_FDC_COD_CNT ON FI_DVAT_CERTIDAO (COD_EMP_FDC, COD_CNT_FDC);

-- Installments covered by a debt certificate.
CREATE TABLE FI_DVAT_PARCELAS_CERT (
    COD_EMP_FPC     INTEGER NOT NULL,
    COD_CERT_FPC    INTEGER NOT NULL,
    ANO_CERT_FPC    INTEGER NOT NULL,
    SEQ_CERT_FPC    INTEGER NOT NULL,
    COD_DIV_FPC     INTEGER NOT NULL,
    PARCELA_FPC     INTEGER NOT NULL,
    TP_PAR_FPC      INTEGER NOT NULL,
    CONSTRAINT PK_FI_DVAT_PARCELAS_CERT PRIMARY KEY
        (COD_EMP_FPC, COD_CERT_FPC, ANO_CERT_FPC, SEQ_CERT_FPC, COD_DIV_FPC, PARCELA_FPC, TP_PAR_FPC)
);

-- Links between debt certificates and judicial processes.
CREATE TABLE FI_DVAT_REL_CERT_PROC (
    COD_EMP_DCP     INTEGER NOT NULL,
    COD_CERT_DCP    INTEGER NOT NULL,
    ANO_CERT_DCP    INTEGER NOT NULL,
    SEQ_CERT_DCP    INTEGER NOT NULL,
    COD_PRO_DCP     INTEGER NOT NULL,
    ANO_PRO_DCP     INTEGER NOT NULL,
    CONSTRAINT PK_FI_DVAT_REL_CERT_PROC PRIMARY KEY
        (COD_EMP_DCP, COD_CERT_DCP, ANO_CERT_DCP, SEQ_CERT_DCP, COD_PRO_DCP, ANO_PRO_DCP)
);
CREATE INDEX IX_DCP_PROCESSO ON FI_DVAT_REL_CERT_PROC (COD_EMP_DCP, COD_PRO_DCP, ANO_PRO_DCP);

-- Parties of a judicial process.
CREATE TABLE FI_DVAT_PARTES (
    COD_EMP_FDP     INTEGER,
    COD_CNT_FDP     VARCHAR(20)
);
CREATE INDEX IX_FDP_COD_CNT ON FI_DVAT_PARTES (COD_EMP_FDP, COD_CNT_FDP);

-- Compensations of debts.
CREATE TABLE FI_COMPENSACAO (
    COD_EMP_COM     INTEGER,
    COD_CNT_COM     VARCHAR(20)
);
CREATE INDEX IX_COM_COD_CNT ON FI_COMPENSACAO (COD_EMP_COM, COD_CNT_COM);


-- ===================================================================================================
-- LI_ business register
-- ===================================================================================================
-- CADASTRO_ columns hold the register entry of the module in the COD_MOD_ column (CID_MOD_IMU in
-- LI_ITENSNOTASMAISUSADOS). In module 5 it is a taxpayer code.

-- Businesses, with the taxpayer and the property where they operate.
CREATE TABLE LI_MOBIL (
    COD_EMP_MBL     INTEGER NOT NULL,
    COD_MBL         VARCHAR(20) NOT NULL,
    COD_IPT_MBL     VARCHAR(20),
    COD_CNT_MBL     VARCHAR(20),
    CONSTRAINT PK_LI_MOBIL PRIMARY KEY (COD_EMP_MBL, COD_MBL)
);
CREATE INDEX IX_MBL_COD_CNT ON LI_MOBIL (COD_EMP_MBL, COD_CNT_MBL);

-- Economic-activity codes (CNAE subclasses). TITULO_CNA "N" marks a code, not a heading.
CREATE TABLE LI_CNAE (
    COD_EMP_CNA     INTEGER NOT NULL,
    COD_CNA         VARCHAR(20) NOT NULL,
    DESCRICAO_CNA   VARCHAR(400),
    TITULO_CNA      CHAR(1),
    CONSTRAINT PK_LI_CNAE PRIMARY KEY (COD_EMP_CNA, COD_CNA)
);

-- Links of an economic-activity code to service activities (6 characters) and breakdowns (7).
CREATE TABLE LI_CNAE_ATIVDESDO (
    COD_EMP_CAT     INTEGER NOT NULL,
    COD_CNA_CAT     VARCHAR(20) NOT NULL,
    COD_ATV_CAT     VARCHAR(10) NOT NULL,
    COD_ATD_CAT     VARCHAR(10) NOT NULL,
    CONSTRAINT PK_LI_CNAE_ATIVDESDO PRIMARY KEY (COD_EMP_CAT, COD_CNA_CAT, COD_ATV_CAT, COD_ATD_CAT)
);

-- Calculation bases of service tax.
CREATE TABLE LI_BASECALC (
    COD_EMP_BSC     INTEGER,
    COD_CNT_BSC     VARCHAR(20)
);
CREATE INDEX IX_BSC_COD_CNT ON LI_BASECALC (COD_EMP_BSC, COD_CNT_BSC);

-- Registered declarants.
CREATE TABLE LI_CADDECLARANTE (
    COD_EMP_CDE     INTEGER,
    COD_CNT_CDE     VARCHAR(20)
);
CREATE INDEX IX_CDE_COD_CNT ON LI_CADDECLARANTE (COD_EMP_CDE, COD_CNT_CDE);

-- Service tax declarations.
CREATE TABLE LI_DECLARACAO (
    COD_EMP_DPR     INTEGER,
    COD_CNT_DPR     VARCHAR(20)
);
CREATE INDEX IX_DPR_COD_CNT ON LI_DECLARACAO (COD_EMP_DPR, COD_CNT_DPR);

-- Declarants.
CREATE TABLE LI_DECLARANTE (
    COD_EMP_DEC     INTEGER,
    COD_CNT_DEC     VARCHAR(20)
);
CREATE INDEX IX_DEC_COD_CNT ON LI_DECLARANTE (COD_EMP_DEC, COD_CNT_DEC);

-- Accounting offices.
CREATE TABLE LI_ESCRITORIO (
    COD_EMP_ESC     INTEGER,
    COD_CNT_ESC     VARCHAR(20)
);
CREATE INDEX IX_ESC_COD_CNT ON LI_ESCRITORIO (COD_EMP_ESC, COD_CNT_ESC);

-- Printers authorised to print invoices.
CREATE TABLE LI_GRAFICAS (
    COD_EMP_GRA     INTEGER,
    COD_CNT_GRA     VARCHAR(20)
);
CREATE INDEX IX_GRA_COD_CNT ON LI_GRAFICAS (COD_EMP_GRA, COD_CNT_GRA);

-- Fiscal information of a business.
CREATE TABLE LI_INFOFISCAL (
    COD_EMP_IFS     INTEGER,
    COD_CNT_IFS     VARCHAR(20)
);
CREATE INDEX IX_INFOFISCAL_COD_CNT ON LI_INFOFISCAL (COD_EMP_IFS, COD_CNT_IFS);

-- Service invoices (provider and taker).
CREATE TABLE LI_NOTAS (
    COD_EMP_NTS     INTEGER,
    COD_CNTP_NTS    VARCHAR(20),
    COD_CNTT_NTS    VARCHAR(20)
);
CREATE INDEX IX_NTS_COD_CNTP ON LI_NOTAS (COD_EMP_NTS, COD_CNTP_NTS);
CREATE INDEX IX_NTS_COD_CNTT ON LI_NOTAS (COD_EMP_NTS, COD_CNTT_NTS);

-- Observations of a declaration.
CREATE TABLE LI_OBSDECLARACAO (
    COD_EMP_OBD     INTEGER,
    COD_CNT_OBD     VARCHAR(20)
);
CREATE INDEX IX_OBD_COD_CNT ON LI_OBSDECLARACAO (COD_EMP_OBD, COD_CNT_OBD);

-- Partners of a business.
CREATE TABLE LI_SOCIOS (
    COD_EMP_SOC     INTEGER,
    COD_CNT_SOC     VARCHAR(20)
);
CREATE INDEX IX_LI_SOC_COD_CNT ON LI_SOCIOS (COD_EMP_SOC, COD_CNT_SOC);

-- Logos of taxpayers for printed documents.
CREATE TABLE LI_LOGOCONTRIBUINTE (
    COD_EMP_LCO     INTEGER,
    COD_CNT_LCO     VARCHAR(20)
);
CREATE INDEX IX_LCO_COD_CNT ON LI_LOGOCONTRIBUINTE (COD_EMP_LCO, COD_CNT_LCO);

-- Service tax books.
CREATE TABLE LI_LIVROISSQN (
    COD_EMP_LFS     INTEGER,
    COD_CNT_LFS     VARCHAR(20)
);
CREATE INDEX IX_LFS_COD_CNT ON LI_LIVROISSQN (COD_EMP_LFS, COD_CNT_LFS);

-- Bank accounts of financial institutions. The merge repoints it without a company condition, and no
-- routine names its company column, so the table has none here.
CREATE TABLE LI_MOVBANCARIOCONTAS (
    COD_CNT_MBC     VARCHAR(20)
);
CREATE INDEX IX_MBC_COD_CNT ON LI_MOVBANCARIOCONTAS (COD_CNT_MBC);

-- Bank movement references.
CREATE TABLE LI_MOVBANCARIOREF (
    COD_EMP_MBR     INTEGER,
    COD_CNT_MBR     VARCHAR(20)
);
CREATE INDEX IX_MBR_COD_CNT ON LI_MOVBANCARIOREF (COD_EMP_MBR, COD_CNT_MBR);

-- Economic movements.
CREATE TABLE LI_MOVIMENTOECO (
    COD_EMP_MEC     INTEGER,
    COD_CNT_MEC     VARCHAR(20),
    CADASTRO_MEC    VARCHAR(20),
    COD_MOD_MEC     INTEGER
);
CREATE INDEX IX_MEC_COD_CNT ON LI_MOVIMENTOECO (COD_EMP_MEC, COD_CNT_MEC);
CREATE INDEX IX_MEC_CADASTRO ON LI_MOVIMENTOECO (COD_EMP_MEC, CADASTRO_MEC);

-- Invoice items used most often by a business.
CREATE TABLE LI_ITENSNOTASMAISUSADOS (
    COD_EMP_IMU     INTEGER,
    COD_CNT_IMU     VARCHAR(20),
    CADASTRO_IMU    VARCHAR(20),
    CID_MOD_IMU     INTEGER
);
CREATE INDEX IX_IMU_COD_CNT ON LI_ITENSNOTASMAISUSADOS (COD_EMP_IMU, COD_CNT_IMU);
CREATE INDEX IX_IMU_CADASTRO ON LI_ITENSNOTASMAISUSADOS (COD_EMP_IMU, CADASTRO_IMU);

-- Service tax book entries.
CREATE TABLE LI_LIVROISS (
    COD_EMP_LIS     INTEGER,
    COD_CNT_LIS     VARCHAR(20),
    CADASTRO_LIS    VARCHAR(20),
    COD_MOD_LIS     INTEGER
);
CREATE INDEX IX_LIS_COD_CNT ON LI_LIVROISS (COD_EMP_LIS, COD_CNT_LIS);
CREATE INDEX IX_LIS_CADASTRO ON LI_LIVROISS (COD_EMP_LIS, CADASTRO_LIS);

-- Service tax payment slips.
CREATE TABLE LI_GUIASISS (
    COD_EMP_GIS     INTEGER,
    COD_CNT_GIS     VARCHAR(20),
    CADASTRO_GIS    VARCHAR(20),
    COD_MOD_GIS     INTEGER
);
CREATE INDEX IX_GIS_COD_CNT ON LI_GUIASISS (COD_EMP_GIS, COD_CNT_GIS);
CREATE INDEX IX_GIS_CADASTRO ON LI_GUIASISS (COD_EMP_GIS, CADASTRO_GIS);

-- Electronic invoices.
CREATE TABLE LI_NOTAFISCAL (
    COD_EMP_NFS     INTEGER,
    COD_CNT_NFS     VARCHAR(20),
    CADASTRO_NFS    VARCHAR(20),
    COD_MOD_NFS     INTEGER
);
CREATE INDEX IX_NFS_COD_CNT ON LI_NOTAFISCAL (COD_EMP_NFS, COD_CNT_NFS);
CREATE INDEX IX_NFS_CADASTRO ON LI_NOTAFISCAL (COD_EMP_NFS, CADASTRO_NFS);

-- Invoice settings of a register entry.
CREATE TABLE LI_CONFIGURACADASTRO (
    COD_EMP_CCA     INTEGER,
    COD_CNT_CCA     VARCHAR(20),
    CADASTRO_CCA    VARCHAR(20),
    COD_MOD_CCA     INTEGER
);
CREATE INDEX IX_CCA_COD_CNT ON LI_CONFIGURACADASTRO (COD_EMP_CCA, COD_CNT_CCA);
CREATE INDEX IX_CCA_CADASTRO ON LI_CONFIGURACADASTRO (COD_EMP_CCA, CADASTRO_CCA);

-- Users of the business portal.
CREATE TABLE LI_CADUSUARIO (
    COD_EMP_RDE     INTEGER,
    COD_CNT_RDE     VARCHAR(20),
    CADASTRO_RDE    VARCHAR(20),
    COD_MOD_RDE     INTEGER
);
CREATE INDEX IX_RDE_COD_CNT ON LI_CADUSUARIO (COD_EMP_RDE, COD_CNT_RDE);
CREATE INDEX IX_RDE_CADASTRO ON LI_CADUSUARIO (COD_EMP_RDE, CADASTRO_RDE);

-- System options of a register entry.
CREATE TABLE LI_CADOPCAOSISTEMA (
    COD_EMP_COS     INTEGER,
    CADASTRO_COS    VARCHAR(20),
    COD_MOD_COS     INTEGER
);
CREATE INDEX IX_COS_CADASTRO ON LI_CADOPCAOSISTEMA (COD_EMP_COS, CADASTRO_COS);

-- Messages addressed to a register entry.
CREATE TABLE LI_MENSAGEMESPECIFICA (
    COD_EMP_MES     INTEGER,
    CADASTRO_MES    VARCHAR(20),
    COD_MOD_MES     INTEGER
);
CREATE INDEX IX_MES_CADASTRO ON LI_MENSAGEMESPECIFICA (COD_EMP_MES, CADASTRO_MES);

-- Fiscal bulletins of a register entry.
CREATE TABLE LI_INFORMATIVOFISCAL (
    COD_EMP_IFS     INTEGER,
    COD_CNT_IFS     VARCHAR(20),
    CADASTRO_IFS    VARCHAR(20),
    COD_MOD_IFS     INTEGER
);
CREATE INDEX IX_INFORMATIVO_COD_CNT ON LI_INFORMATIVOFISCAL (COD_EMP_IFS, COD_CNT_IFS);
CREATE INDEX IX_INFORMATIVO_CADASTRO ON LI_INFORMATIVOFISCAL (COD_EMP_IFS, CADASTRO_IFS);

-- Requests to complete the partners of a business.
CREATE TABLE LI_EMPRESAS_SOLIC_COMPL_SOCIO (
    COD_EMP_SCS     INTEGER,
    COD_CNT_SCS     VARCHAR(20)
);
CREATE INDEX IX_SCS_COD_CNT ON LI_EMPRESAS_SOLIC_COMPL_SOCIO (COD_EMP_SCS, COD_CNT_SCS);

-- Branches in the simplified national tax regime.
CREATE TABLE LI_DASFILIAL (
    COD_EMP_DFI     INTEGER,
    COD_CNT_DFI     VARCHAR(20)
);
CREATE INDEX IX_DFI_COD_CNT ON LI_DASFILIAL (COD_EMP_DFI, COD_CNT_DFI);

-- Annexes of the simplified national tax regime.
CREATE TABLE LI_CAD_ANEXO_SIMPLES (
    COD_EMP_CAS     INTEGER,
    COD_CNT_CAS     VARCHAR(20)
);
CREATE INDEX IX_CAS_COD_CNT ON LI_CAD_ANEXO_SIMPLES (COD_EMP_CAS, COD_CNT_CAS);


-- ===================================================================================================
-- PT_ assets (column names in full words followed by the tag)
-- ===================================================================================================

-- Asset register. A plate may repeat across companies, so it has an index and no unique key.
-- The complement and sector codes are copied as texts into the movements.
CREATE TABLE PT_CADPAT (
    EMPRESA_PAT      INTEGER NOT NULL,
    CODIGO_PAT       INTEGER NOT NULL,
    CHAPA_PAT        VARCHAR(20),
    CODIGO_CPL_PAT   VARCHAR(20),
    CODIGO_SET_PAT   VARCHAR(20),
    CONSTRAINT PK_PT_CADPAT PRIMARY KEY (EMPRESA_PAT, CODIGO_PAT)
);
CREATE INDEX IX_PAT_CHAPA ON PT_CADPAT (CHAPA_PAT);

-- Asset movements. TIPO_MOV "R" is a revaluation.
CREATE TABLE PT_MOVBEM (
    CODIGO_MOV       INTEGER NOT NULL,
    EMPRESA_MOV      INTEGER,
    CODIGO_PAT_MOV   INTEGER,
    DATA_MOV         DATE,
    TIPO_MOV         CHAR(1),
    CODIGO_CPL_MOV   VARCHAR(20),
    CODIGO_SET_MOV   VARCHAR(20),
    VALOR_MOV        NUMERIC(18,4),
    CONSTRAINT PK_PT_MOVBEM PRIMARY KEY (CODIGO_MOV)
);
CREATE INDEX IX_MOV_PAT ON PT_MOVBEM (EMPRESA_MOV, CODIGO_PAT_MOV);


-- ===================================================================================================
-- Further modules whose tables refer to taxpayers
-- ===================================================================================================

-- AG_ water and sanitation: payment schedules.
CREATE TABLE AG_AGENDAPGTO (
    COD_EMP_APG     INTEGER,
    COD_CNT_APG     VARCHAR(20)
);
CREATE INDEX IX_APG_COD_CNT ON AG_AGENDAPGTO (COD_EMP_APG, COD_CNT_APG);

-- AG_ grouped invoices.
CREATE TABLE AG_AGRUPAFAT (
    COD_EMP_AGF     INTEGER,
    COD_CNT_AGF     VARCHAR(20)
);
CREATE INDEX IX_AGF_COD_CNT ON AG_AGRUPAFAT (COD_EMP_AGF, COD_CNT_AGF);

-- AG_ water connections (holder and consumer).
CREATE TABLE AG_AGUA (
    COD_EMP_CAG     INTEGER,
    COD_CNT_CAG     VARCHAR(20),
    COD_CNTC_CAG    VARCHAR(20)
);
CREATE INDEX IX_CAG_COD_CNT ON AG_AGUA (COD_EMP_CAG, COD_CNT_CAG);
CREATE INDEX IX_CAG_COD_CNTC ON AG_AGUA (COD_EMP_CAG, COD_CNTC_CAG);

-- AG_ sewage connections.
CREATE TABLE AG_CADSS (
    COD_EMP_CSS     INTEGER,
    COD_CNT_CSS     VARCHAR(20)
);
CREATE INDEX IX_CSS_COD_CNT ON AG_CADSS (COD_EMP_CSS, COD_CNT_CSS);

-- AG_ service providers.
CREATE TABLE AG_PRESTADORES (
    COD_EMP_APR     INTEGER,
    COD_CNT_APR     VARCHAR(20)
);
CREATE INDEX IX_APR_COD_CNT ON AG_PRESTADORES (COD_EMP_APR, COD_CNT_APR);

-- AG_ transfers of connections (new and former holder).
CREATE TABLE AG_TRANSPROP (
    COD_EMP_ATR     INTEGER,
    COD_CNTN_ATR    VARCHAR(20),
    COD_CNTV_ATR    VARCHAR(20)
);
CREATE INDEX IX_ATR_COD_CNTN ON AG_TRANSPROP (COD_EMP_ATR, COD_CNTN_ATR);
CREATE INDEX IX_ATR_COD_CNTV ON AG_TRANSPROP (COD_EMP_ATR, COD_CNTV_ATR);

-- AG_ providers of a service-order type.
CREATE TABLE AG_TIPOOS_PREST (
    COD_EMP_TP4     INTEGER,
    COD_CNT_TP4     VARCHAR(20)
);
CREATE INDEX IX_TP4_COD_CNT ON AG_TIPOOS_PREST (COD_EMP_TP4, COD_CNT_TP4);

-- AT_ service desk calls.
CREATE TABLE AT_0800 (
    COD_EMP_ATD     INTEGER,
    COD_CNT_ATD     VARCHAR(20)
);
CREATE INDEX IX_ATD_COD_CNT ON AT_0800 (COD_EMP_ATD, COD_CNT_ATD);

-- CM_ cemeteries.
CREATE TABLE CM_CEMITERIOS (
    COD_EMP_CMI     INTEGER,
    COD_CNT_CMI     VARCHAR(20)
);
CREATE INDEX IX_CMI_COD_CNT ON CM_CEMITERIOS (COD_EMP_CMI, COD_CNT_CMI);

-- CM_ funeral homes.
CREATE TABLE CM_FUNERARIAS (
    COD_EMP_FUN     INTEGER,
    COD_CNT_FUN     VARCHAR(20)
);
CREATE INDEX IX_FUN_COD_CNT ON CM_FUNERARIAS (COD_EMP_FUN, COD_CNT_FUN);

-- CM_ death records.
CREATE TABLE CM_OBIPAR (
    COD_EMP_OPR     INTEGER,
    COD_CNT_OPR     VARCHAR(20)
);
CREATE INDEX IX_OPR_COD_CNT ON CM_OBIPAR (COD_EMP_OPR, COD_CNT_OPR);

-- CM_ burials (funeral home and wake hall are taxpayers).
CREATE TABLE CM_SEPULTA (
    COD_EMP_SEP        INTEGER,
    COD_FUNERARIA_SEP  VARCHAR(20),
    COD_VELORIO_SEP    VARCHAR(20)
);
CREATE INDEX IX_SEP_COD_FUNERARIA ON CM_SEPULTA (COD_EMP_SEP, COD_FUNERARIA_SEP);
CREATE INDEX IX_SEP_COD_VELORIO ON CM_SEPULTA (COD_EMP_SEP, COD_VELORIO_SEP);

-- CM_ cemetery plots (holder and responsible).
CREATE TABLE CM_TERRENOS (
    COD_EMP_TCM     INTEGER,
    COD_CNT_TCM     VARCHAR(20),
    COD_CNTR_TCM    VARCHAR(20)
);
CREATE INDEX IX_TCM_COD_CNT ON CM_TERRENOS (COD_EMP_TCM, COD_CNT_TCM);
CREATE INDEX IX_TCM_COD_CNTR ON CM_TERRENOS (COD_EMP_TCM, COD_CNTR_TCM);

-- CM_ transfers of plots (new and former holder).
CREATE TABLE CM_TRANSPROP (
    COD_EMP_CTP     INTEGER,
    COD_CNTN_CTP    VARCHAR(20),
    COD_CNTV_CTP    VARCHAR(20)
);
CREATE INDEX IX_CTP_COD_CNTN ON CM_TRANSPROP (COD_EMP_CTP, COD_CNTN_CTP);
CREATE INDEX IX_CTP_COD_CNTV ON CM_TRANSPROP (COD_EMP_CTP, COD_CNTV_CTP);

-- CM_ wake halls.
CREATE TABLE CM_VELORIOS (
    COD_EMP_CVL     INTEGER,
    COD_CNT_CVL     VARCHAR(20)
);
CREATE INDEX IX_CVL_COD_CNT ON CM_VELORIOS (COD_EMP_CVL, COD_CNT_CVL);

-- CX_ cheques received (taxpayer blocked for cheques).
CREATE TABLE CX_CHEQUES (
    COD_EMP_CXC      INTEGER,
    COD_CNTBLOQ_CXC  VARCHAR(20)
);
CREATE INDEX IX_CXC_COD_CNTBLOQ ON CX_CHEQUES (COD_EMP_CXC, COD_CNTBLOQ_CXC);

-- JU_ auction items.
CREATE TABLE JU_LEILOES_ITN (
    COD_EMP_JLI     INTEGER,
    COD_CNT_JLI     VARCHAR(20)
);
CREATE INDEX IX_JLI_COD_CNT ON JU_LEILOES_ITN (COD_EMP_JLI, COD_CNT_JLI);

-- JU_ seizures.
CREATE TABLE JU_PENHORA (
    COD_EMP_JPN     INTEGER,
    COD_CNT_JPN     VARCHAR(20)
);
CREATE INDEX IX_JPN_COD_CNT ON JU_PENHORA (COD_EMP_JPN, COD_CNT_JPN);

-- JU_ payments in court.
CREATE TABLE JU_PGOJUSTICA (
    COD_EMP_JPJ     INTEGER,
    COD_CNT_JPJ     VARCHAR(20)
);
CREATE INDEX IX_JPJ_COD_CNT ON JU_PGOJUSTICA (COD_EMP_JPJ, COD_CNT_JPJ);

-- OU_ other revenues (taxpayer and co-obligor).
CREATE TABLE OU_DIVERSO (
    COD_EMP_ODV     INTEGER,
    COD_CNT_ODV     VARCHAR(20),
    CODC_CNT_ODV    VARCHAR(20)
);
CREATE INDEX IX_ODV_COD_CNT ON OU_DIVERSO (COD_EMP_ODV, COD_CNT_ODV);
CREATE INDEX IX_ODV_CODC_CNT ON OU_DIVERSO (COD_EMP_ODV, CODC_CNT_ODV);

-- OU_ infringements.
CREATE TABLE OU_INFRACAO (
    COD_EMP_OIF     INTEGER,
    COD_CNT_OIF     VARCHAR(20)
);
CREATE INDEX IX_OIF_COD_CNT ON OU_INFRACAO (COD_EMP_OIF, COD_CNT_OIF);

-- OU_ property transfer tax (seller and buyer).
CREATE TABLE OU_ITBI (
    COD_EMP_OIT     INTEGER,
    COD_CNT_OIT     VARCHAR(20),
    COD_COMPR_OIT   VARCHAR(20)
);
CREATE INDEX IX_OIT_COD_CNT ON OU_ITBI (COD_EMP_OIT, COD_CNT_OIT);
CREATE INDEX IX_OIT_COD_COMPR ON OU_ITBI (COD_EMP_OIT, COD_COMPR_OIT);

-- OU_ partners.
CREATE TABLE OU_SOCIOS (
    COD_EMP_OSO     INTEGER,
    COD_CNT_OSO     VARCHAR(20)
);
CREATE INDEX IX_OSO_COD_CNT ON OU_SOCIOS (COD_EMP_OSO, COD_CNT_OSO);

-- RR_ rural properties.
CREATE TABLE RR_CAD_RURAL (
    COD_EMP_RRR     INTEGER,
    COD_CNT_RRR     VARCHAR(20)
);
CREATE INDEX IX_RRR_COD_CNT ON RR_CAD_RURAL (COD_EMP_RRR, COD_CNT_RRR);

-- RR_ transfers of rural properties (new and former owner).
CREATE TABLE RR_TRANSPROP (
    COD_EMP_RTP     INTEGER,
    COD_CNTN_RTP    VARCHAR(20),
    COD_CNTV_RTP    VARCHAR(20)
);
CREATE INDEX IX_RTP_COD_CNTN ON RR_TRANSPROP (COD_EMP_RTP, COD_CNTN_RTP);
CREATE INDEX IX_RTP_COD_CNTV ON RR_TRANSPROP (COD_EMP_RTP, COD_CNTV_RTP);

-- SE_ protocol entries (interested party and filer).
CREATE TABLE SE_PPROTOCOLO (
    COD_EMP_PRT           INTEGER,
    INTERESSADO_PRT       VARCHAR(20),
    COD_PROTOCOLANTE_PRT  VARCHAR(20)
);
CREATE INDEX IX_PRT_INTERESSADO ON SE_PPROTOCOLO (COD_EMP_PRT, INTERESSADO_PRT);
CREATE INDEX IX_PRT_COD_PROTOCOLANTE ON SE_PPROTOCOLO (COD_EMP_PRT, COD_PROTOCOLANTE_PRT);


-- ===================================================================================================
-- Tables outside the prefix and tag naming (no company column)
-- ===================================================================================================

-- Contacts of a client, NLANCA is the entry number.
CREATE TABLE CADCONTATOS (
    NLANCA          INTEGER NOT NULL,
    CODCLI          INTEGER,
    NOME            VARCHAR(100),
    TIPOCONTATO     VARCHAR(50),
    EMAIL           VARCHAR(500),
    FONE            VARCHAR(20),
    FONE1           VARCHAR(20),
    FONE2           VARCHAR(20),
    CONSTRAINT PK_CADCONTATOS PRIMARY KEY (NLANCA)
);
CREATE INDEX IX_CADCONTATOS_CODCLI ON CADCONTATOS (CODCLI);

-- Clients, found by their registration number (CPF or CNPJ digits).
CREATE TABLE CLIENTES (
    CODCLI          INTEGER NOT NULL,
    CADASTRO        VARCHAR(20),
    CONSTRAINT PK_CLIENTES PRIMARY KEY (CODCLI)
);
CREATE INDEX IX_CLIENTES_CADASTRO ON CLIENTES (CADASTRO);


-- ===================================================================================================
-- Generators (increment 1, new keys are drawn inside the insert)
-- ===================================================================================================

-- Keys of IP_CAD_AREAS.
CREATE SEQUENCE GEN_AREAS;
-- Keys of IP_REL_AREAS.
CREATE SEQUENCE GEN_IP_REL_AREAS;
-- Keys of IP_HIS_ALTERACOES.
CREATE SEQUENCE GEN_IP_HISALTERACOES;
-- Keys of FI_DVAT_PROCESSO_ALTERACOES.
CREATE SEQUENCE GEN_FI_DVAT_PROCESSO_ALTERACOES;
-- Keys of PT_MOVBEM.
CREATE SEQUENCE GEN_PT_MOVBEM_ID;
