# a comment
x = 1; # a comment after code
if x != 2
if !x
x++;
x += 1;
x -= 1;
x *= 2;
x /= 2;
x ^= 2;
endif
endwhile
endfor
endfunction
endswitch
end_try_catch
end_unwind_protect
s = "text";
s = ['a' "b"];
printf('%d\n', x);
puts('text');
fputs(stdout, 'text');
unwind_protect
unwind_protect_cleanup
y = x'; z = "q";
