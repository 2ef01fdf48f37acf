# The benchmark's options, run against the built binary (ctest -R conversor_bench_opcoes): --help
# and every refused option exit before anything is measured or written.
#   cmake -DBENCH=build/bin/conversor_bench -DPASTA=/tmp/x -P bench/opcoes_test.cmake
file(REMOVE_RECURSE "${PASTA}")
file(MAKE_DIRECTORY "${PASTA}")

# Each case: the arguments (separated by "|"), "#", the exit status wanted, "#", a text the output
# must hold.
set(casos
    "--help#0#--atrasos"
    "-h#0#--repeticoes"
    "--escala|0.05|--help#0#uso: conversor_bench"
    "--desconhecida#2#opção desconhecida: --desconhecida"
    "--escala#2#falta o valor de --escala"
    "--escala|abc#2#--escala não é um número: abc"
    "--escala|0#2#--escala deve ser maior que zero"
    "--repeticoes|2.5#2#--repeticoes deve ser um número inteiro"
    "--repeticoes|0#2#--repeticoes deve ser um número inteiro a partir de 1"
    "--rotinas|cnae,Nenhuma#2#rotina desconhecida em --rotinas: Nenhuma"
    "--atrasos|1,x#2#--atrasos não é um número: x"
    "--linhas|10#2#--linhas só vale com --formulario"
    "--diario|--help#0#--diario "
    "--diario|--formulario#2#--diario não vale com --formulario"
    "--diario|x#2#argumento inesperado: x"
    "--escala|1|--escala|2#2#opção repetida: --escala"
    "solto#2#argumento inesperado: solto")
foreach(caso IN LISTS casos)
  string(REPLACE "#" ";" campos "${caso}")
  list(GET campos 0 argumentos)
  list(GET campos 1 esperado)
  list(GET campos 2 texto)
  string(REPLACE "|" ";" argumentos "${argumentos}")
  execute_process(COMMAND "${BENCH}" ${argumentos} --saida "${PASTA}/saida"
                  WORKING_DIRECTORY "${PASTA}" RESULT_VARIABLE status OUTPUT_VARIABLE saida
                  ERROR_VARIABLE erro TIMEOUT 20)
  if(NOT status STREQUAL esperado)
    message(SEND_ERROR "conversor_bench ${argumentos}: saiu com ${status}, esperado ${esperado}\n${saida}${erro}")
  endif()
  string(FIND "${saida}${erro}" "${texto}" onde)
  if(onde EQUAL -1)
    message(SEND_ERROR "conversor_bench ${argumentos}: a saída não diz \"${texto}\":\n${saida}${erro}")
  endif()
  if(EXISTS "${PASTA}/saida" OR EXISTS "${PASTA}/build")
    message(SEND_ERROR "conversor_bench ${argumentos}: escreveu na pasta de saída")
    file(REMOVE_RECURSE "${PASTA}/saida" "${PASTA}/build")
  endif()
endforeach()
file(REMOVE_RECURSE "${PASTA}")
