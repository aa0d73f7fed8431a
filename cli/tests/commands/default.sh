# With no lines, the default set on the embedded sample; `list`; companions print their counts.
barlines | head -n 3
barlines | tail -n 1
barlines list | head -n 4
barlines 'MYMACLOSE_CALC_PREV(5)' 'mymavar_calc_prev(A1, 10)' 'MYMACLOSE_CALC_PREV(0.5)'
