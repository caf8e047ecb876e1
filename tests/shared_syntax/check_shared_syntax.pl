#!/usr/bin/perl
# check_shared_syntax.pl FILE_OR_FOLDER...
#   Lists the Octave-only syntax in .m files meant for MATLAB and Octave alike:
#   # comments, ! and !=, ++ and the compound assignments (+= -= *= /= ^=),
#   the end... keywords (endif, endfunction, end_try_catch and the others),
#   double-quoted strings, printf, puts and fputs, unwind_protect. Comments,
#   %{ %} blocks among them, the text after a continuation (...) and
#   single-quoted strings are not looked into, so %!test blocks (Octave-only
#   by nature) are left alone. Exits 1 when anything is found. A folder
#   stands for its .m files, at any depth.
# check_shared_syntax.pl --fixtures OCTAVE_ONLY SHARED
#   Checks the checker: every non-blank line of OCTAVE_ONLY must be found,
#   no line of SHARED.
use strict;
use warnings;
use File::Find;

my @word_rules = (
  [qr/\b(?:endif|endwhile|endfor|endfunction|endswitch|endparfor|end_try_catch|end_unwind_protect|endclassdef|endmethods|endproperties|endevents|endenumeration)\b/,
   'an end... keyword (MATLAB has only end)'],
  [qr/\b(?:printf|puts|fputs)\b/, 'printf, puts or fputs (MATLAB has fprintf)'],
  [qr/\bunwind_protect(?:_cleanup)?\b/, 'unwind_protect (MATLAB has try/catch or onCleanup)'],
  [qr/\+\+/, '++'],
  [qr/[-+*\/^]=(?!=)/, 'a compound assignment such as +='],
);

# The line's code, its strings emptied and its comment cut, or the first
# character MATLAB does not know outside a string.
sub code_of {
  my ($line) = @_;
  my ($code, $previous) = ('', '');
  my @chars = split //, $line;
  for (my $i = 0; $i < @chars; ++$i) {
    my $c = $chars[$i];
    if ($c eq "'" && $previous !~ /[\w)\]}.']/) {
      # A string: up to the quote that is not doubled.
      ++$i;
      while ($i < @chars) {
        last if $chars[$i] eq "'" && !($i + 1 < @chars && $chars[$i + 1] eq "'" && ++$i);
        ++$i;
      }
      $code .= "''";
      $previous = "'";
      next;
    }
    # A comment, or the rest of a continued line, which MATLAB skips too.
    last if $c eq '%' || join('', @chars[$i .. ($i + 2 < @chars ? $i + 2 : $#chars)]) eq '...';
    return (undef, 'a # comment') if $c eq '#';
    return (undef, '! or != (MATLAB has ~ and ~=)') if $c eq '!';
    return (undef, 'a double-quoted string') if $c eq '"';
    $code .= $c;
    $previous = $c;
  }
  return ($code, undef);
}

# Findings of one file: [line number, what].
sub findings_of {
  my ($file) = @_;
  open(my $in, '<', $file) or die "$file: $!\n";
  my (@found, $in_block);
  while (my $line = <$in>) {
    chomp $line;
    if ($line =~ /^\s*%\{\s*$/) { $in_block = 1; next; }
    if ($in_block) { $in_block = 0 if $line =~ /^\s*%\}\s*$/; next; }
    my ($code, $what) = code_of($line);
    if (!defined $code) { push @found, [$., $what]; next; }
    for my $rule (@word_rules) {
      if ($code =~ $rule->[0]) { push @found, [$., $rule->[1]]; last; }
    }
  }
  close $in;
  return @found;
}

if (@ARGV == 3 && $ARGV[0] eq '--fixtures') {
  my ($octave_only, $shared) = @ARGV[1, 2];
  my %found = map { $_->[0] => 1 } findings_of($octave_only);
  open(my $in, '<', $octave_only) or die "$octave_only: $!\n";
  my $failed = 0;
  while (my $line = <$in>) {
    next if $line =~ /^\s*$/;
    next if $found{$.};
    print "$octave_only:$.: not found: $line";
    $failed = 1;
  }
  for my $f (findings_of($shared)) {
    print "$shared:$f->[0]: found though shared: $f->[1]\n";
    $failed = 1;
  }
  print $failed ? "the checker is wrong\n" : "the checker finds every Octave-only line, and only those\n";
  exit $failed;
}

my @files;
for my $path (@ARGV) {
  if (-d $path) {
    find({wanted => sub { push @files, $File::Find::name if /\.m$/ && -f }, no_chdir => 1}, $path);
  } else {
    push @files, $path;
  }
}
my $count = 0;
for my $file (sort @files) {
  for my $f (findings_of($file)) {
    print "$file:$f->[0]: Octave-only syntax: $f->[1]\n";
    ++$count;
  }
}
print $count ? "$count Octave-only lines in files meant for both hosts\n"
             : scalar(@files) . " files in the syntax both hosts share\n";
exit($count ? 1 : 0);
