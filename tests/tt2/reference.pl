#!/usr/bin/perl
# Renders every template of a corpus directory with Perl's Template Toolkit and
# prints the results as one JSON object: { NAME: { "out": TEXT } or
# { "error": TYPE, "info": INFO } }. Variables come from NAME.json beside
# NAME.tt, plus the helpers below (the C++ test defines the same ones).
#   perl reference.pl CORPUS_DIR
use strict;
use warnings;
use Template;
use Template::Exception;
use JSON::PP;

package Corpus::Obj {
    sub new { my ($class, $name) = @_; return bless { name => $name }, $class }
    sub name { return $_[0]->{name} }
    sub maketext {
        my ($self, $text, @args) = @_;
        $text =~ s/\[_(\d+)\]/defined $args[$1 - 1] ? $args[$1 - 1] : ''/ge;
        return $text;
    }
}

package Corpus::Plugin::Counter {
    use base 'Template::Plugin';
    sub new {
        my ($class, $context, $start) = @_;
        return bless { n => $start || 0 }, $class;
    }
    sub inc { my $self = shift; return ++$self->{n} }
    sub value { return $_[0]->{n} }
}

package main;

$INC{'Corpus/Plugin/Counter.pm'} = __FILE__;
$SIG{__WARN__} = sub { };

sub describe {
    my ($v) = @_;
    return 'undef' unless defined $v;
    if (ref $v eq 'HASH') {
        return '{' . join(',', map { "$_=" . describe($v->{$_}) } sort keys %$v) . '}';
    }
    if (ref $v eq 'ARRAY') { return '[' . join(',', map { describe($_) } @$v) . ']' }
    return "$v";
}

sub helpers {
    return {
        fn => {
            add  => sub { return $_[0] + $_[1] },
            args => sub { return join('|', map { describe($_) } @_) },
            fail => sub { die Template::Exception->new('fn', $_[0]) },
            list => sub { return [ @_ ] },
        },
        obj => Corpus::Obj->new('objname'),
    };
}

my $dir = shift or die "usage: $0 CORPUS_DIR\n";
opendir(my $dh, $dir) or die "$dir: $!\n";
my @names = sort map { /^(.+)\.tt$/ ? $1 : () } readdir $dh;
closedir $dh;

my $json = JSON::PP->new->utf8->canonical;
my %results;
for my $name (@names) {
    my $vars = helpers();
    if (open(my $fh, '<:raw', "$dir/$name.json")) {
        local $/;
        my $data = JSON::PP->new->utf8->decode(<$fh>);
        $vars->{$_} = $data->{$_} for keys %$data;
    }
    my $tt = Template->new(
        ENCODING     => 'utf8',
        INCLUDE_PATH => [ "$dir/lib", $dir ],
        PLUGINS      => { Counter => 'Corpus::Plugin::Counter' },
    ) or die Template->error, "\n";
    my $out = '';
    if ($tt->process("$name.tt", $vars, \$out)) {
        $results{$name} = { out => $out };
    }
    else {
        my $e = $tt->error;
        $results{$name} = { error => (ref $e ? $e->type : 'undef'), info => (ref $e ? '' . $e->info : "$e") };
    }
}
binmode STDOUT;
print $json->encode(\%results);
