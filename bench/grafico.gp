# Bar chart of the benchmark: rows per second, legacy cost model against ours and the floor.
#   gnuplot -e "dados='build/bench/grafico.dat'; saida='bench/grafico.png'" bench/grafico.gp
set terminal pngcairo size 1500,600 font "DejaVu Sans,11"
set output saida
set title "Linhas por segundo (escala logarítmica): modelo do original, o nosso sem e com leitura antecipada, e o piso"
set style data histograms
set style histogram clustered gap 1
set style fill solid 0.85 border -1
set boxwidth 0.9
set logscale y
set yrange [1:300000]
set grid ytics
set ylabel "linhas/s"
set xtics noenhanced rotate by -25
set bmargin 6
set rmargin 12
set key top left
plot dados every ::1 using 2:xtic(1) title "legado (prepara e confirma cada instrução)" lc rgb "#c0504d", \
     '' every ::1 using 3 title "nosso, sem leitura antecipada (rede)" lc rgb "#f79646", \
     '' every ::1 using 4 title "nosso" lc rgb "#4f81bd", \
     '' every ::1 using 5 title "piso (o mesmo fluxo, mínimo)" lc rgb "#9bbb59"
