#!/usr/bin/perl
# Prints a compound index as Debian's XBase::Index reads it: its tag names, then for each
# tag given as NAME:char or NAME:num a line "tag NAME" and one line per entry in the
# index's order, "key record": a character key in hex (its trailing pad dropped, as the
# reader gives it), a numeric key as the number. The engine's tests compare this with
# their own walk of each tag.
use strict;
use warnings;
use XBase::Index;

my ($file, @tags) = @ARGV;
my $top = XBase::Index->new($file, 'type' => 'C') or die XBase::Index->errstr;
print 'tags ', join(' ', $top->tags), "\n";
for my $spec (@tags) {
    my ($tag, $type) = split /:/, $spec;
    my $index = XBase::Index->new($file, 'tag' => $tag, 'type' => ($type eq 'num' ? 'N' : 'C'))
        or die XBase::Index->errstr;
    $index->prepare_select or die $index->errstr;
    print "tag $tag\n";
    while (my ($key, $record) = $index->fetch) {
        print(($type eq 'num' ? $key : unpack('H*', $key)), " $record\n");
    }
}
